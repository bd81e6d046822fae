#pragma once

#include <QObject>
#include <QString>

namespace vyn::app {

// An observable text: an entry shows it and writes it, and every write is announced, also one
// that leaves the text as it was. A value is created with its first text before anyone
// watches it, so that seeding it is not a change.
class TextValue : public QObject {
  Q_OBJECT

 public:
  TextValue(QString name, QString seed, QObject* parent);

  const QString& name() const { return name_; }
  const QString& text() const { return text_; }

  void set(const QString& text);

 signals:
  void written(const QString& name, const QString& text);

 private:
  QString name_;
  QString text_;
};

}  // namespace vyn::app
