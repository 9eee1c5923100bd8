#pragma once
// Test hooks of the platform: boxes and dialogs answered from a script, writes that fail
// as a full disk does, and the settings file's parse count. Defined in platform/; only the
// tests, benchmarks and fuzz targets see this header.

#include <optional>
#include <string>
#include <vector>

#include "platform/ui.h"

// ---- The test script (ui.h) -----------------------------------------------------------
// Tests answer modal boxes and small input dialogs from a script instead of a person.
// The real dialog is still built and run; the scripted answer closes it. With an empty
// script a box in test mode answers its default (Ok; No for a Yes/No question, Cancel for
// a Yes/No/Cancel one).

void EnableTestScript(); // test mode: boxes never wait for a person
// The next unanswered box returns this; an answer the box has no button for gives the
// box's default instead.
void ScriptBoxAnswer(int result);
std::vector<ShownBox> ShownBoxes(); // every box shown in test mode, oldest first
void ClearTestScript();             // forgets the answers and the shown boxes

// Dialog answers: a text to enter, or nullopt for Cancel.
void ScriptDialogAnswer(std::optional<std::string> answer);

// ---- Files (files.h) ------------------------------------------------------------------

// While error is nonzero every WriteAll writes half its bytes and then fails with that
// errno, as a full disk does; 0 ends it.
void FailWritesForTest(int error);

// ---- Profile files (profile.h) --------------------------------------------------------

// How many times a read or a write has parsed a file.
unsigned long ProfileParseCount();
