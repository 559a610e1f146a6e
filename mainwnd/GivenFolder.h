#pragma once
// A folder handed to the program from outside (the command line, a drop, File →
// Recent Months) takes the wizard past its first steps: the data root dialog's
// checks run on its root without the dialog, and with a month the month
// dialog's OK runs on that month. A check that fails shows its message as the
// dialog would, and the dialog itself then opens so the user can go on.
#include <QString>

namespace GivenFolder {

struct Target {
    QString root;   // the data root, ending in "/"; empty: none given
    QString month;  // the month's folder name; empty: the user picks it
    bool isEmpty() const { return root.isEmpty(); }
};

// What a folder is: a month folder holds a data file ("*.txt") or an Images
// folder; anything else is taken for a data root. month names a month of the
// given root (or of storedRoot when no folder is given).
Target targetFor(const QString &folder, const QString &month, const QString &storedRoot);

enum class Outcome {
    Quit,           // the user quit the data root dialog
    MonthDialog,    // the root is accepted: the month dialog comes next
    NewRoot,        // the month had no data file: back to the data root dialog
    SortKeys,       // root and month are accepted: the sort-key dialog comes next
};

// Runs the steps on the target (see above). An empty target does nothing and
// answers MonthDialog when a root is stored, else NewRoot.
Outcome run(const Target &target);

} // namespace GivenFolder
