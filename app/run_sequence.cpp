#include "app/run_sequence.h"

#include <string>

#include "profile/plotter_profile.h"
#include "profile/profile_location.h"
#include "platform/win32_api.h"

void ApplyPlotterProfile() { WritePlotterProfile(ResolveProfilePath()); }

int RunPlotterSetup() {
  // Only an explicit No stops the run: a box that failed (0) goes on as Yes.
  if (MessageBoxA(nullptr, "Automatically Configure Plotter to Velorim-415?",
                  "Configure Plotter", MB_YESNO) == IDNO) {
    return 0;
  }
  ApplyPlotterProfile();
  MessageBoxA(nullptr, "Settings applied", kNoticeCaption, MB_OK);
  return 0;
}
