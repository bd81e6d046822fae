/*
 * Builds the Go To dialog from a field, a hint, an error line and OK and Cancel buttons. OK hands
 * the text to the `go` callback, which does the moving. A non-empty answer is shown under the
 * field and keeps the dialog open, and the next edit hides it again.
 */
#include "config_app/go_to_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "config_app/find_bar.h"

namespace vyn::app {

GoToDialog::GoToDialog(QWidget* parent, Go go) : QDialog(parent), go_(std::move(go)) {
  setWindowTitle(tr("Go To"));
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(tr("&Line number or time:"), this);
  layout->addWidget(label);
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("go_to_field"));
  field_->setPlaceholderText(tr("1234, 09:41, 09:41:07 or 2026-12-15 09:41"));
  label->setBuddy(field_);
  layout->addWidget(field_);
  auto* hint = new QLabel(tr("A time without a day is on the newest day of the log."), this);
  // Drawn in the placeholder colour, so it reads as a hint rather than as a label.
  hint->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(hint);
  error_ = add_error_line(layout, this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &GoToDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &GoToDialog::reject);
  // Editing clears the error at once, without waiting for the next OK.
  connect(field_, &QLineEdit::textEdited, this, [this] { show_error(error_, {}); });
}

void GoToDialog::accept() {
  // go_ runs on every OK; Cancel closes the dialog without calling it.
  const QString error = go_(field_->text());
  show_error(error_, error);
  if (error.isEmpty()) QDialog::accept();
}

}  // namespace vyn::app
