#pragma once

#include <QLabel>
#include <QString>

namespace vyn::app {

// A label whose width does not follow its text: it asks for the width of a reserve text, so
// that the labels beside it stay where they are as its text changes, and draws what does not
// fit cut short with "…". text() is the whole text.
class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  ElidedLabel(const QString& reserve, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The text as drawn at the label's width.
  QString shown_text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString reserve_;
};

}  // namespace vyn::app
