#include "mainwnd/GivenFolder.h"

#include "wizard/frmDialog2.h"
#include "wizard/frmSetup.h"
#include "ground/ModMain.h"
#include "ground/Seams.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

namespace GivenFolder {

namespace {

bool isMonthFolder(const QDir &dir)
{
    if (QFileInfo(dir.filePath(QStringLiteral("Images"))).isDir())
        return true;
    const QStringList texts = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    return !texts.isEmpty();
}

QString withSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// The data root dialog's OK on root, unseen; when it refuses (its message has
// been shown), the dialog opens with the root in it. False when the user quit.
bool acceptRoot(const QString &root)
{
    frmSetup dialog;
    dialog.txtDataPath->setText(root);
    ModMain::gblnDialogOk = false;
    dialog.imgOk_Click();
    if (!ModMain::gblnDialogOk)
        Seams::showModal(&dialog);
    return ModMain::gblnDialogOk;
}

} // namespace

Target targetFor(const QString &folder, const QString &month, const QString &storedRoot)
{
    if (folder.isEmpty())
        return month.isEmpty() || storedRoot.isEmpty() ? Target{} : Target{withSlash(storedRoot), month};
    const QFileInfo info(folder);
    const QString path = info.absoluteFilePath();
    if (!month.isEmpty() || !info.isDir() || !isMonthFolder(QDir(path)))
        return {withSlash(path), month};
    return {withSlash(info.absolutePath()), info.fileName()};
}

Outcome run(const Target &target)
{
    if (target.isEmpty()) {
        const bool stored = !ModMain::gstr_GetSetting(QString(), QStringLiteral("DATAPATH")).isEmpty();
        return stored && !ModMain::gblnNewRoot ? Outcome::MonthDialog : Outcome::NewRoot;
    }
    ModMain::gblnNewRoot = false;
    if (!acceptRoot(target.root))
        return Outcome::Quit;
    if (target.month.isEmpty())
        return Outcome::MonthDialog;
    frmDialog2 dialog;
    if (!dialog.selectMonth(target.month)) {
        // Not a month of this root: said, then the user picks one.
        Seams::messageBox(QStringLiteral("There is no production month \"%1\" under the root %2.").arg(target.month, target.root));
        return Outcome::MonthDialog;
    }
    dialog.ImgOk_Click();
    return ModMain::gblnNewRoot ? Outcome::NewRoot : Outcome::SortKeys;
}

} // namespace GivenFolder
