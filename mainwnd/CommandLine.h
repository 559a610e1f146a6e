#pragma once
// The program's command line: its options, the usage text made from them (also
// the source of the manual page), and the reading of an argument list into what
// the program is asked to do.
#include <QString>
#include <QStringList>

namespace CommandLine {

struct Request {
    enum Action { Run, ShowHelp, ShowVersion, Error };
    Action action = Run;
    QString folder;  // a data root or a month folder; empty: none given
    QString month;   // --month NAME; empty: none given
    QString error;   // for Error: what was wrong, one line
};

// Reads the arguments (the program's name first). Qt's own options (-platform,
// -style NAME, ...) are passed over; they are the toolkit's to read.
Request parse(const QStringList &arguments);

// The request once the stored data root is known: --month without a FOLDER
// names a month of the stored root, so with none stored it is an error.
Request withStoredRoot(Request request, const QString &storedRoot);

// "Usage: pellomir [options] [FOLDER]", a line about the program, and each
// option with its description.
QString usageText();

// --help and --version answer on standard output; an error prints itself and
// the usage on standard error. Returns the exit status, or -1 when the
// program is to run.
int answer(const Request &request, const QString &version);

} // namespace CommandLine
