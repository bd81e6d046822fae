#include "config_app/level_style.h"

#include <cmath>

namespace vyn::app {
namespace {

double luminance(const QColor& colour) {
  const auto channel = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
         0.0722 * channel(colour.blueF());
}

// The hue at the lightness nearest its own that keeps `wanted` contrast with `base`.
QColor readable(int hue, const QColor& base, double wanted) {
  const bool dark_base = luminance(base) < 0.2;
  QColor best;
  for (int step = 0; step <= 100; ++step) {
    // From a strong middle lightness towards white on a dark base, towards black on a light one.
    const double lightness = dark_base ? 0.5 + step * 0.005 : 0.45 - step * 0.0045;
    best = QColor::fromHslF(static_cast<float>(hue) / 360.0F, 0.95F, static_cast<float>(lightness));
    if (contrast_ratio(best, base) >= wanted) break;
  }
  return best;
}

}  // namespace

double contrast_ratio(const QColor& a, const QColor& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor level_colour(logs::Level level, const QPalette& palette) {
  const QColor base = palette.color(QPalette::Base);
  const QColor text = palette.color(QPalette::Text);
  // As much contrast as the palette's own text has, between 4.5 (the guidelines' least for
  // text) and 7 (their enhanced level, which high-contrast themes reach).
  const double wanted = std::clamp(contrast_ratio(text, base) * 0.6, 4.5, 7.0);
  switch (level) {
    case logs::Level::critical:
    case logs::Level::error:
      return readable(0, base, wanted);
    case logs::Level::warning:
      return readable(32, base, wanted);
    case logs::Level::debug: {
      const QColor placeholder = palette.color(QPalette::PlaceholderText);
      return contrast_ratio(placeholder, base) >= 4.5 ? placeholder : text;
    }
    case logs::Level::info:
    case logs::Level::none:
      break;
  }
  return text;
}

QString level_mark(logs::Level level) {
  switch (level) {
    case logs::Level::critical:
      return QStringLiteral("C");
    case logs::Level::error:
      return QStringLiteral("E");
    case logs::Level::warning:
      return QStringLiteral("W");
    case logs::Level::debug:
      return QStringLiteral("D");
    case logs::Level::info:
    case logs::Level::none:
      break;
  }
  return {};
}

}  // namespace vyn::app
