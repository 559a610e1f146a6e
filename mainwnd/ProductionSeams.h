#pragma once
// Installs the widget-based seams used by the real program: QMessageBox, exec(),
// the primary screen, QFileDialog's folder chooser and QApplication::processEvents.
void installProductionSeams();
