// Table view cells: the rows of a table view.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/geometry.h"
#include "platform/uikit/ui_label.h"
#include "platform/uikit/ui_view.h"

namespace platform {

// The built-in cell layouts; only the default one (a single text label) is drawn here.
enum class UITableViewCellStyle { default_ = 0, value1 = 1, value2 = 2, subtitle = 3 };

// One row of a table view: a white cell whose content view fills it, a text label in the content
// view inset by the layout margins (16 points on each side, 20 on screens 414 points wide or
// more), and a hairline separator along its bottom edge that the table view styles. A main-thread
// object, like every view.
class UITableViewCell : public UIView {
 public:
  UITableViewCell(UITableViewCellStyle style, std::optional<std::string> reuseIdentifier);

  UITableViewCellStyle style() const { return style_; }
  // The identifier the cell is dequeued by, or none.
  const std::optional<std::string>& reuseIdentifier() const { return reuseIdentifier_; }
  // Where the cell's content goes; it fills the cell.
  const std::shared_ptr<UIView>& contentView() const { return contentView_; }
  // The label showing the row's text, made on first use (one line, 17-point system font).
  const std::shared_ptr<UILabel>& textLabel();
  // The separator's insets from the cell's left and right edges (top and bottom are unused).
  UIEdgeInsets separatorInset() const { return separatorInset_; }
  void setSeparatorInset(const UIEdgeInsets& insets) { separatorInset_ = insets; }

  // Called when the table view hands the cell out again; the base class clears the label's text.
  virtual void prepareForReuse();
  void layoutSubviews() override;

  // The table view's separator settings for this cell (called by the table view).
  void setSeparator(bool visible, const UIColor& color);

 private:
  double layoutMargin() const;

  UITableViewCellStyle style_;
  std::optional<std::string> reuseIdentifier_;
  std::shared_ptr<UIView> contentView_;
  std::shared_ptr<UILabel> textLabel_;
  std::shared_ptr<UIView> separator_;
  UIEdgeInsets separatorInset_;
};

}  // namespace platform
