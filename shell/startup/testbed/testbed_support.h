#pragma once
// What every shell test bed does alike: report to the test on standard
// output, read the test's settings from the environment, let the probe page's
// own family through beside the program's access list, and leave without
// running destructors that GTK and WebKit do not expect at exit.
#include <string>

#include "window/application.h"
#include "window/command_family.h"

namespace velmora::testbed {

// One line "<tag> <json>", flushed, for the test reading standard output.
void printLine(const std::string& tag, const window::Json& value);

// The variable's value, or "" when it is not set.
std::string environment(const char* name);

// "plugin:probe|…" calls from the asset origin pass; every other key goes
// through the program's own access list.
void allowProbeBesideProgramAccess(window::ApplicationBuilder& builder);

// The page folder named by VELMORA_TESTBED_PAGE_DIR (a test's build of a
// fixture page), packed in memory at the first call; ends the process with 2
// when the folder has no index.html.
const EmbeddedAssetStore& pageStoreFromEnvironment();

// Answers the texts of the dialog shown now (labels and button labels, in
// order: what the user reads in it), waiting up to 15 s for one to show;
// an empty list when none did.
void answerShownDialogTexts(window::Responder responder);

[[noreturn]] void exitWith(int code);

}  // namespace velmora::testbed
