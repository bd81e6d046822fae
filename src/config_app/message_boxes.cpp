/*
 * Gives two ways to show a box: modal QMessageBox dialogs, or one labelled line on standard output
 * per box, built by print_box.
 */
#include "config_app/message_boxes.h"

#include <QMessageBox>
#include <cstdio>

namespace vyn::app {
namespace {

// Writes "kind: title: text", with the details on a second line, and flushes so that a process
// reading a pipe sees each box at once.
void print_box(const char* kind, const QString& title, const QString& text,
               const QString& details = {}) {
  std::string line = std::string(kind) + ": " + title.toStdString() + ": " + text.toStdString();
  if (!details.isEmpty()) line += "\ndetails: " + details.toStdString();
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

void QtMessageBoxes::error(QWidget* parent, const QString& title, const QString& text,
                           const QString& details) {
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
  if (!details.isEmpty()) box.setDetailedText(details);
  box.exec();
}

void QtMessageBoxes::information(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::information(parent, title, text);
}

bool QtMessageBoxes::question(QWidget* parent, const QString& title, const QString& text,
                              Answer preset) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  // Enter answers the preset, and Escape or closing the box answers No.
  box.setDefaultButton(preset == Answer::yes ? QMessageBox::Yes : QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void PrintingMessageBoxes::error(QWidget*, const QString& title, const QString& text,
                                 const QString& details) {
  print_box("error", title, text, details);
}

void PrintingMessageBoxes::information(QWidget*, const QString& title, const QString& text) {
  print_box("information", title, text);
}

// The preset is ignored and the answer is always no, so code under test takes its "no" path.
bool PrintingMessageBoxes::question(QWidget*, const QString& title, const QString& text, Answer) {
  print_box("question", title, text);
  return false;
}

}  // namespace vyn::app
