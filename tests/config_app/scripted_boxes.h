#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "config_app/message_boxes.h"

namespace vyn::test {

struct ShownBox {
  std::string kind;  // error, information, question
  std::string title;
  std::string text;
  std::string details;
  friend bool operator==(const ShownBox&, const ShownBox&) = default;
  friend std::ostream& operator<<(std::ostream& out, const ShownBox& box) {
    return out << box.kind << " '" << box.title << "' '" << box.text << "'";
  }
};

// Records every box and answers questions from a script, so no modal loop ever runs. A question
// nobody scripted an answer for fails the test (and is answered "no").
class ScriptedBoxes : public app::MessageBoxes {
 public:
  void answer_next(bool yes) { answers_.push_back(yes); }
  const std::vector<ShownBox>& shown() const { return shown_; }
  // What Enter would have answered each question, in order.
  const std::vector<Answer>& presets() const { return presets_; }
  void clear() { shown_.clear(); }

  void error(QWidget*, const QString& title, const QString& text, const QString& details) override {
    shown_.push_back({"error", title.toStdString(), text.toStdString(), details.toStdString()});
  }
  void information(QWidget*, const QString& title, const QString& text) override {
    shown_.push_back({"information", title.toStdString(), text.toStdString(), {}});
  }
  bool question(QWidget*, const QString& title, const QString& text, Answer preset) override {
    shown_.push_back({"question", title.toStdString(), text.toStdString(), {}});
    presets_.push_back(preset);
    if (answers_.empty()) {
      ADD_FAILURE() << "unexpected question: " << text.toStdString();
      return false;
    }
    const bool yes = answers_.front();
    answers_.pop_front();
    return yes;
  }

 private:
  std::vector<ShownBox> shown_;
  std::vector<Answer> presets_;
  std::deque<bool> answers_;
};

}  // namespace vyn::test
