// Table views: a column of rows, each shown by a cell that a data source provides.
#pragma once

#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/color.h"
#include "platform/uikit/ui_table_view_cell.h"
#include "platform/uikit/ui_view.h"

namespace platform {

class UITableView;

// A row's place: its section and its row in that section.
struct IndexPath {
  int section = 0;
  int row = 0;
  auto operator<=>(const IndexPath&) const = default;
};

// What a table view shows: its sections, their rows and a cell for each visible row. The table
// holds its data source weakly and calls it on the main thread, during layout.
class UITableViewDataSource {
 public:
  virtual ~UITableViewDataSource() = default;
  // The number of sections; 1 unless overridden.
  virtual int numberOfSections(UITableView& tableView);
  // The number of rows in `section`.
  virtual int numberOfRowsInSection(UITableView& tableView, int section) = 0;
  // The cell for the row at `indexPath`, usually from tableView.dequeueReusableCell(). Returning
  // null is a programming error that ends the program, as on the phone.
  virtual std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& tableView,
                                                        const IndexPath& indexPath) = 0;
};

// How a table view's rows look. The table holds its delegate weakly and calls it on the main
// thread, during layout.
class UITableViewDelegate {
 public:
  virtual ~UITableViewDelegate() = default;
  // The height of the row at `indexPath` in points; the table's rowHeight unless overridden.
  virtual double heightForRowAt(UITableView& tableView, const IndexPath& indexPath);
};

// A plain table: its rows one below the other from its top, each as tall as its delegate says,
// on the table's background. Layout (layoutIfNeeded()) reads the counts and heights once after
// each reloadData() and asks the data source for a cell for each row that shows inside the
// table's bounds; cells of rows that no longer show go to a reuse pool by their identifier.
// A main-thread object, like every view; the data source and the delegate are held weakly.
class UITableView : public UIView {
 public:
  // The row height that means "the platform's standard height" (44 points here).
  static constexpr double automaticDimension = -1;
  enum class SeparatorStyle { none = 0, singleLine = 1 };
  using CellFactory = std::function<std::shared_ptr<UITableViewCell>(const std::string&)>;

  explicit UITableView(CGRect frame = {});

  std::shared_ptr<UITableViewDataSource> dataSource() const { return dataSource_.lock(); }
  // Sets the data source (weakly) and asks for a reload.
  void setDataSource(std::weak_ptr<UITableViewDataSource> dataSource);
  std::shared_ptr<UITableViewDelegate> delegate() const { return delegate_.lock(); }
  // Sets the delegate (weakly) and asks for a reload.
  void setDelegate(std::weak_ptr<UITableViewDelegate> delegate);

  // The height of rows the delegate does not size; automaticDimension unless set.
  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double height);
  SeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorStyle(SeparatorStyle style);
  const UIColor& separatorColor() const { return separatorColor_; }
  void setSeparatorColor(const UIColor& color);

  // Registers how cells for `identifier` are made: `factory` gets the identifier. Replaces an
  // earlier registration of the identifier.
  void registerClass(CellFactory factory, const std::string& identifier);
  // Registers `Cell` (made with the default style and the identifier) for `identifier`.
  template <class Cell>
  void registerClass(const std::string& identifier) {
    registerClass(
        [](const std::string& id) {
          return std::make_shared<Cell>(UITableViewCellStyle::default_, id);
        },
        identifier);
  }
  // A cell for `identifier`: one from the reuse pool (after its prepareForReuse()), else a new
  // one from the registration. An identifier nobody registered is a programming error that
  // ends the program, as on the phone.
  std::shared_ptr<UITableViewCell> dequeueReusableCell(const std::string& identifier,
                                                       const IndexPath& indexPath);

  // Forgets the counts, heights and shown cells (the cells go to the reuse pool); the next
  // layout asks the data source and the delegate again.
  void reloadData();

  // The counts and sizes as last read (reading them first when a reload is due).
  int numberOfSections();
  // 0 for a section that does not exist.
  int numberOfRows(int section);
  // The row's rectangle in the table; empty for a row that does not exist.
  CGRect rectForRow(const IndexPath& indexPath);
  // The width of the table and the height of all rows.
  CGSize contentSize();

  // The cells shown since the last layout, top row first.
  std::vector<std::shared_ptr<UITableViewCell>> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleRows() const;
  // The cell shown for the row, or null when the row is not shown.
  std::shared_ptr<UITableViewCell> cellForRow(const IndexPath& indexPath) const;

  void layoutSubviews() override;

 private:
  void loadDataIfNeeded();
  void enqueue(std::shared_ptr<UITableViewCell> cell);
  void styleSeparator(UITableViewCell& cell) const;

  std::weak_ptr<UITableViewDataSource> dataSource_;
  std::weak_ptr<UITableViewDelegate> delegate_;
  double rowHeight_ = automaticDimension;
  SeparatorStyle separatorStyle_ = SeparatorStyle::singleLine;
  UIColor separatorColor_ = UIColor::separator();
  std::map<std::string, CellFactory> factories_;
  std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> reusePool_;
  // Row heights per section, as read at the last reload.
  std::vector<std::vector<double>> heights_;
  bool needsReload_ = true;
  std::map<IndexPath, std::shared_ptr<UITableViewCell>> shown_;
};

}  // namespace platform
