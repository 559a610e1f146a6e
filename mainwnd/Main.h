#pragma once
// The program's start: the screen test, the wizard (data root, production month,
// sort keys), then the main window with its toolbar and viewer, and the splash.

#include "mainwnd/GivenFolder.h"

#include <QString>

namespace ModMain {

// Returns once the main window and the splash are showing; the program then
// runs on window events. Every exit before that ends the program (Seams::endProgram)
// and returns at once.
void Main();
// The same, started on a folder given on the command line.
void Main(const GivenFolder::Target &given);

// The message for a screen smaller than 800 x 600.
QString screenTooSmallMessage(int width, int height);

} // namespace ModMain
