/*
 * Builds one table row: a content view that fills the cell, a text label made on first use and
 * inset by a margin that depends on the screen width, and a bottom hairline separator. The table
 * view sets the separator's visibility and colour through setSeparator(). layoutSubviews() places
 * all three from the cell's bounds and the main screen's scale.
 */
#include "platform/uikit/ui_table_view_cell.h"

#include <algorithm>

#include "platform/uikit/ui_screen.h"

namespace platform {

namespace {

// Screens at least this wide get the wider margins.
constexpr double kWideScreen = 414;

}  // namespace

// The cell starts as wide as the main screen and 44 points tall; the content view copies those
// bounds.
UITableViewCell::UITableViewCell(UITableViewCellStyle style,
                                 std::optional<std::string> reuseIdentifier)
    : UIView(CGRect(0, 0, UIScreen::main().bounds().width(), 44)),
      style_(style),
      reuseIdentifier_(std::move(reuseIdentifier)),
      contentView_(std::make_shared<UIView>(bounds())),
      separator_(std::make_shared<UIView>()) {
  setBackgroundColor(UIColor::white());
  addSubview(contentView_);
  separator_->setBackgroundColor(UIColor::separator());
  addSubview(separator_);
  // By default the separator starts at the layout margin from the left.
  separatorInset_ = {0, layoutMargin(), 0, 0};
}

const std::shared_ptr<UILabel>& UITableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<UILabel>();
    contentView_->addSubview(textLabel_);
    // Asks for layout so the next pass gives the new label its frame.
    setNeedsLayout();
  }
  return textLabel_;
}

void UITableViewCell::prepareForReuse() {
  if (textLabel_) textLabel_->setText(std::nullopt);
}

double UITableViewCell::layoutMargin() const {
  return UIScreen::main().bounds().width() >= kWideScreen ? 20 : 16;
}

void UITableViewCell::layoutSubviews() {
  contentView_->setFrame(bounds());
  if (textLabel_) {
    const double margin = layoutMargin();
    textLabel_->setFrame(inset(contentView_->bounds(), {0, margin, 0, margin}));
  }
  // Example: at scale 3 the line is 1/3 point tall; scales below 1 give 1 point.
  const double hairline = 1 / std::max(1.0, UIScreen::main().scale());
  const CGRect b = bounds();
  separator_->setFrame(
      CGRect(separatorInset_.left, b.height() - hairline,
             std::max(0.0, b.width() - separatorInset_.left - separatorInset_.right), hairline));
}

void UITableViewCell::setSeparator(bool visible, const UIColor& color) {
  separator_->setHidden(!visible);
  separator_->setBackgroundColor(color);
}

}  // namespace platform
