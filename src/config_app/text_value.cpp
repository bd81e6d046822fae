/*
 * Holds a named text, and each set() emits written with the name and the new text, even when the
 * text is unchanged.
 */
#include "config_app/text_value.h"

#include <utility>

namespace vyn::app {

TextValue::TextValue(QString name, QString seed, QObject* parent)
    : QObject(parent), name_(std::move(name)), text_(std::move(seed)) {
  // The constructor seeds the text without emitting anything.
  setObjectName(name_);
}

void TextValue::set(const QString& text) {
  text_ = text;
  emit written(name_, text_);
}

}  // namespace vyn::app
