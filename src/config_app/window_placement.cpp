#include "config_app/window_placement.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vyn::app {

QPoint centred_position(QSize screen, QSize window) {
  // Integer division truncates toward zero: a difference of -1 gives 0, -49 gives -24.
  return {(screen.width() - window.width()) / 2, (screen.height() - window.height()) / 2};
}

QString program_icon_path() {
  const QFileInfo icon(
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vyn.ico")));
  const QString real = icon.canonicalFilePath();  // empty when the file does not exist
  return QFileInfo(real).isFile() ? real : QString();
}

}  // namespace vyn::app
