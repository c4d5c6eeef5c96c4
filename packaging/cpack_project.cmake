# Read by cpack before each generator runs.

# The components each package carries: the program and its manual page
# (Unspecified) go into both, with what the distribution's own packages of
# that kind carry besides.
if(CPACK_GENERATOR STREQUAL "DEB")
  # copyright (the licence), changelog.gz and the lintian override.
  set(CPACK_COMPONENTS_ALL Unspecified debian)
elseif(CPACK_GENERATOR STREQUAL "RPM")
  # LICENSE in /usr/share/licenses, marked %license; zsh's completion where
  # Fedora's zsh reads it.
  set(CPACK_COMPONENTS_ALL Unspecified rpm zsh-site-functions)
  # CPack's RPM generator asks `${RPM_EXECUTABLE} --suggests` whether rpm
  # knows weak dependencies, but defines no RPM_EXECUTABLE itself; without
  # it, it drops the Suggests tag with a warning.
  find_program(RPM_EXECUTABLE rpm)
endif()
