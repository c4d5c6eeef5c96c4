# The shell completions, made from the built tool's --help (generate.sh), and
# where each shell reads them: bash-completion's completions folder, fish's
# vendor_completions.d, and for zsh Debian's vendor-completions in the .deb,
# site-functions elsewhere (Fedora's zsh and any zsh under /usr/local read
# that one, Debian's under /usr only the other).
set(completions ${CMAKE_CURRENT_BINARY_DIR}/completions)
set(generator ${CMAKE_CURRENT_SOURCE_DIR}/completions/generate.sh)
add_custom_command(
  OUTPUT ${completions}/plotter-setup.bash ${completions}/_plotter-setup
         ${completions}/plotter-setup.fish
  COMMAND ${CMAKE_COMMAND} -E make_directory ${completions}
  COMMAND sh ${generator} $<TARGET_FILE:plotter-setup> ${completions}
  DEPENDS plotter-setup ${generator}
  COMMENT "Making the shell completions from plotter-setup --help"
  VERBATIM)
add_custom_target(completions ALL
  DEPENDS ${completions}/plotter-setup.bash ${completions}/_plotter-setup
          ${completions}/plotter-setup.fish)

install(FILES ${completions}/plotter-setup.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME plotter-setup)
install(FILES ${completions}/plotter-setup.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES ${completions}/_plotter-setup
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${completions}/_plotter-setup
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions COMPONENT zsh-site-functions)
# The shells' own packages own these folders.
list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
     /usr/share/bash-completion /usr/share/bash-completion/completions
     /usr/share/fish /usr/share/fish/vendor_completions.d
     /usr/share/zsh /usr/share/zsh/site-functions)
