#pragma once

#include <QLabel>
#include <QString>

namespace vyn::app {

// A label whose width does not follow its text: it asks for the width of a reserve text, so
// that the labels beside it stay where they are as its text changes. A text too long for one
// line goes on a second line after `break_after` (when given and found), and what still does
// not fit is cut short with "…". text() is the whole text.
class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(const QString& reserve, QWidget* parent = nullptr,
                       const QString& break_after = {});

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The text as drawn at the label's width, its lines joined with "\n".
  QString shown_text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QStringList lines() const;

  QString reserve_;
  QString break_after_;
};

}  // namespace vyn::app
