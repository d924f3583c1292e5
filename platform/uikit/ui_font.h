// Fonts of UIKit text.
#pragma once

namespace platform {

// The system font at a size in points and a weight. A plain value, safe to copy between threads.
class UIFont {
 public:
  // The weights the platform names, as its raw values.
  enum class Weight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

  // The system font at `fontSize` points and `weight`.
  static UIFont systemFont(double fontSize, Weight weight = Weight::regular) {
    return UIFont(fontSize, weight);
  }
  // The size the platform uses for labels that set none: 17 points.
  static constexpr double labelFontSize = 17;

  double pointSize() const { return pointSize_; }
  Weight weight() const { return weight_; }
  // The same font at `fontSize` points.
  UIFont withSize(double fontSize) const { return UIFont(fontSize, weight_); }

  bool operator==(const UIFont&) const = default;

 private:
  UIFont(double pointSize, Weight weight) : pointSize_(pointSize), weight_(weight) {}

  double pointSize_;
  Weight weight_;
};

}  // namespace platform
