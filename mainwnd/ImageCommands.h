#pragma once
// The image commands of the main window (front, overlay, back, zoom in and out,
// 100 %, next and previous chart) as actions that act on one viewer, the active
// one. updateActions() alone decides which are enabled and which are checked,
// from that viewer's ChartDocument; it runs whenever the document changes or
// another viewer becomes active. The toolbar's buttons and the menus show the
// same actions, so a mode that cannot be shown is off in all of them. Beside them it holds the commands
// of the File, Edit and View menus that act on the active viewer's chart and
// table (export, print, copy, fit, show pixels, the traces of the overlay).
#include <QObject>
#include <QPointer>
#include <array>

class QAction;
class QMenu;
class QWidget;
class frmToolBar;
class frmViewer;
class CompareWindows;
class ChartDocument;

class ImageCommands : public QObject
{
    Q_OBJECT
public:
    enum Command {
        ShowFront,
        ShowOverlay,
        ShowBack,
        ZoomIn,
        ZoomOut,
        ActualSize,
        NextChart,
        PreviousChart,
        CommandCount
    };

    // Commands of the File, Edit and View menus beside the image commands.
    enum Feature {
        ExportChart,
        PrintChart,
        ExportTable,
        ExportTableSelected,
        CopyImage,
        CopyData,
        FitImage,
        ShowPixels,
        TraceBlue,
        TraceRed,
        TraceBlack,
        FeatureCount
    };

    // The actions belong to window, where their shortcuts apply.
    explicit ImageCommands(QWidget *window);

    QAction *action(Command command) const { return m_actions[size_t(command)]; }
    QAction *action(Feature feature) const { return m_features[size_t(feature)]; }
    // The export and print commands, before the action before (in menu).
    void addFileCommands(QMenu *menu, QAction *before) const;
    void addEditCommands(QMenu *menu) const;
    // "Show pixels" acts on every open viewer, which compare lists.
    void setCompareWindows(CompareWindows *compare);
    // Adds the commands to menu, in order, with separators between the groups.
    void addToMenu(QMenu *menu) const;
    // The toolbar's image and zoom buttons show the commands, and its zoom
    // buttons act on the active viewer.
    void attachToolBar(frmToolBar *toolBar);

    // The viewer the commands act on; null when none is open.
    void setViewer(frmViewer *viewer);
    frmViewer *viewer() const;

    void updateActions();

    // The command that shows a display mode, and back.
    static Command commandOf(int mode);

private:
    QAction *addAction(Command command, const QString &text, const QString &toolTip,
                       const QList<QKeySequence> &keys, bool checkable = false);
    void run(Command command);
    QAction *addFeature(Feature feature, const QString &text, const QString &toolTip,
                        const QList<QKeySequence> &keys, bool checkable = false);
    void runFeature(Feature feature, bool checked);
    void updateFeatures(const frmViewer *v, const ChartDocument *d);

    QWidget *m_window;
    std::array<QAction *, CommandCount> m_actions{};
    std::array<QAction *, FeatureCount> m_features{};
    QMenu *m_traceMenu = nullptr;
    QPointer<CompareWindows> m_compare;
    QAction *makeAction(const QString &text, const QString &toolTip, const QList<QKeySequence> &keys,
                        bool checkable) const;
    QPointer<frmViewer> m_viewer;
    QPointer<frmToolBar> m_toolBar;
};
