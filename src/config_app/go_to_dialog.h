#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;

namespace vyn::app {

// Asks where to go in a log (Ctrl+G): a line number or a time. What is typed goes to `go`,
// which answers what is wrong with it (the dialog then stays open and says so) or nothing.
class GoToDialog : public QDialog {
  Q_OBJECT

 public:
  using Go = std::function<QString(const QString& text)>;
  GoToDialog(QWidget* parent, Go go);

  QLineEdit* field() const { return field_; }
  QLabel* error() const { return error_; }

  void accept() override;

 private:
  Go go_;
  QLineEdit* field_;
  QLabel* error_;
};

}  // namespace vyn::app
