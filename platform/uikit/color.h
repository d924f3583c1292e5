// Colours made from components.
#pragma once

namespace platform {

// An sRGB colour with red, green, blue and alpha components, each nominally 0 to 1 (kept as
// given). Immutable value; safe to share between threads.
class UIColor {
 public:
  UIColor(double red, double green, double blue, double alpha)
      : red_(red), green_(green), blue_(blue), alpha_(alpha) {}

  // The components as given to the constructor.
  double red() const { return red_; }
  double green() const { return green_; }
  double blue() const { return blue_; }
  double alpha() const { return alpha_; }

  // The same colour with its alpha replaced by `alpha`.
  UIColor withAlphaComponent(double alpha) const { return UIColor(red_, green_, blue_, alpha); }

  // Fixed colours of the platform.
  static UIColor white() { return UIColor(1, 1, 1, 1); }
  static UIColor black() { return UIColor(0, 0, 0, 1); }
  static UIColor clear() { return UIColor(0, 0, 0, 0); }
  // The thin lines between table rows (a translucent grey).
  static UIColor separator() { return UIColor(60 / 255.0, 60 / 255.0, 67 / 255.0, 0.29); }

  friend bool operator==(const UIColor&, const UIColor&) = default;

 private:
  double red_, green_, blue_, alpha_;
};

}  // namespace platform
