// What wrap takes and verify accepts: an installer that the setup program
// can start on a user's machine, and a stub that is the setup program.
#pragma once

#include <string>

#include "pe/program_sample.h"
#include "pe/resource_tree.h"

namespace kelvo {

// Raises Exception when the setup program could not start `installer` (the
// sample of the installer's file, or of the installer entry as it decoded)
// as a program: it is empty, not a Windows program (an .msi is told as
// such), a PE image that Windows does not load, a DLL, not an executable
// image, for another subsystem than the Windows GUI or console, or a setup
// program made by wrap (carrying a payload, it would write the same files
// as the setup program around it). The message begins with `subject`,
// which names the file or the entry: The installer "setup.msi" is ...
void CheckInstaller(ProgramSample& installer, const std::string& subject);

// Raises Exception naming `stub_path` when `resources`, the stub's, carry
// none of the setup program's marks (setup/setup_marks.h): another program
// with a payload put in is no setup program.
void CheckSetupProgramMarks(const ResourceTree& resources, const std::string& stub_path);

}  // namespace kelvo
