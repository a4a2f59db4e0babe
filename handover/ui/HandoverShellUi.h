#pragma once
// The handover logic's seam to the program (handover/HandoverShellUnit),
// answered by the shell's services and pages, and the install of the
// handover windows into the main window.

// Installs the seam and the handover page's maker; called once at start.
void installHandoverWindows();
