/*
 * Lays out a column of rows for a weakly held data source and delegate. reloadData(), and each
 * setter that can change counts or heights, hands the shown cells to the reuse pool and marks the
 * table dirty. loadDataIfNeeded() then reads every row's height into heights_ once.
 * layoutSubviews() walks those heights down from the top to find the rows inside the bounds.
 * shown_ maps each shown row to its cell, ordered by section then row. dequeueReusableCell() takes
 * from reusePool_ before it calls a registered factory.
 */
#include "platform/uikit/ui_table_view.h"

#include <algorithm>

#include "platform/foundation/fatal_error.h"

namespace platform {

namespace {

// The platform's standard row height.
constexpr double kStandardRowHeight = 44;

}  // namespace

// A data source that does not override this gets one section.
int UITableViewDataSource::numberOfSections(UITableView&) { return 1; }

// This may return automaticDimension (the default rowHeight), which loadDataIfNeeded() turns into
// the standard height.
double UITableViewDelegate::heightForRowAt(UITableView& tableView, const IndexPath&) {
  return tableView.rowHeight();
}

UITableView::UITableView(CGRect frame) : UIView(frame) { setBackgroundColor(UIColor::white()); }

void UITableView::setDataSource(std::weak_ptr<UITableViewDataSource> dataSource) {
  dataSource_ = std::move(dataSource);
  reloadData();
}

void UITableView::setDelegate(std::weak_ptr<UITableViewDelegate> delegate) {
  delegate_ = std::move(delegate);
  reloadData();
}

void UITableView::setRowHeight(double height) {
  rowHeight_ = height;
  reloadData();
}

void UITableView::setSeparatorStyle(SeparatorStyle style) {
  separatorStyle_ = style;
  // Separators do not change counts or heights, so there is no reload; shown cells are restyled
  // now, and later cells are styled at layout.
  for (const auto& [path, cell] : shown_) styleSeparator(*cell);
}

void UITableView::setSeparatorColor(const UIColor& color) {
  separatorColor_ = color;
  for (const auto& [path, cell] : shown_) styleSeparator(*cell);
}

void UITableView::registerClass(CellFactory factory, const std::string& identifier) {
  factories_[identifier] = std::move(factory);
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCell(const std::string& identifier,
                                                                  const IndexPath&) {
  // Pooled cells are handed out last in, first out, and each gets its prepareForReuse() before the
  // caller sees it.
  if (auto pool = reusePool_.find(identifier); pool != reusePool_.end() && !pool->second.empty()) {
    auto cell = std::move(pool->second.back());
    pool->second.pop_back();
    cell->prepareForReuse();
    return cell;
  }
  auto factory = factories_.find(identifier);
  // A registration holding an empty function counts as no registration.
  if (factory == factories_.end() || !factory->second) {
    fatalError("unable to dequeue a cell with identifier " + identifier +
               " - must register a nib or a class for the identifier or connect a prototype "
               "cell in a storyboard");
  }
  auto cell = factory->second(identifier);
  if (!cell) fatalError("the cell registered for identifier " + identifier + " was not made");
  return cell;
}

void UITableView::reloadData() {
  // Each shown cell leaves the table's subviews; only cells with a reuse identifier are kept in
  // the pool.
  for (auto& [path, cell] : shown_) enqueue(std::move(cell));
  shown_.clear();
  needsReload_ = true;
  setNeedsLayout();
}

void UITableView::enqueue(std::shared_ptr<UITableViewCell> cell) {
  cell->removeFromSuperview();
  // A cell without an identifier is not pooled, so once shown_ lets go, the table holds it no
  // more.
  if (cell->reuseIdentifier()) reusePool_[*cell->reuseIdentifier()].push_back(std::move(cell));
}

void UITableView::loadDataIfNeeded() {
  if (!needsReload_) return;
  // The flag is cleared first, so with no data source heights_ stays empty and every count reads 0
  // until the next reload.
  needsReload_ = false;
  heights_.clear();
  auto source = dataSource();
  if (!source) return;
  auto rowDelegate = delegate();
  // Negative counts from the data source are treated as 0.
  const int sections = std::max(0, source->numberOfSections(*this));
  heights_.resize(static_cast<std::size_t>(sections));
  for (int section = 0; section < sections; ++section) {
    const int rows = std::max(0, source->numberOfRowsInSection(*this, section));
    auto& heights = heights_[static_cast<std::size_t>(section)];
    heights.reserve(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
      // With no delegate and rowHeight_ left at automaticDimension (-1), the height becomes 44; a
      // delegate answering -5 gives 0 after the clamp below.
      double height = rowDelegate ? rowDelegate->heightForRowAt(*this, {section, row}) : rowHeight_;
      if (height == automaticDimension) height = kStandardRowHeight;
      heights.push_back(std::max(0.0, height));
    }
  }
}

int UITableView::numberOfSections() {
  loadDataIfNeeded();
  return static_cast<int>(heights_.size());
}

int UITableView::numberOfRows(int section) {
  loadDataIfNeeded();
  // Out-of-range sections read as empty rather than indexing past heights_.
  if (section < 0 || section >= static_cast<int>(heights_.size())) return 0;
  return static_cast<int>(heights_[static_cast<std::size_t>(section)].size());
}

CGRect UITableView::rectForRow(const IndexPath& indexPath) {
  // numberOfRows() loads the data and range-checks the section, so the heights_ indexing below
  // stays within bounds.
  if (indexPath.row < 0 || indexPath.row >= numberOfRows(indexPath.section)) return {};
  double y = 0;
  // Sums the heights of all rows above the target. Example: section 0 has heights {44, 44} and
  // section 1 has {30}; row {1, 0} gets y = 88 and height 30.
  for (int section = 0; section <= indexPath.section; ++section) {
    const auto& heights = heights_[static_cast<std::size_t>(section)];
    const int end = section == indexPath.section ? indexPath.row : static_cast<int>(heights.size());
    for (int row = 0; row < end; ++row) y += heights[static_cast<std::size_t>(row)];
  }
  const double height = heights_[static_cast<std::size_t>(indexPath.section)]
                                [static_cast<std::size_t>(indexPath.row)];
  return {0, y, bounds().width(), height};
}

CGSize UITableView::contentSize() {
  loadDataIfNeeded();
  double height = 0;
  for (const auto& heights : heights_) {
    for (double h : heights) height += h;
  }
  return {bounds().width(), height};
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() const {
  std::vector<std::shared_ptr<UITableViewCell>> cells;
  // The map's order puts the top row first.
  for (const auto& [path, cell] : shown_) cells.push_back(cell);
  return cells;
}

std::vector<IndexPath> UITableView::indexPathsForVisibleRows() const {
  std::vector<IndexPath> paths;
  for (const auto& [path, cell] : shown_) paths.push_back(path);
  return paths;
}

std::shared_ptr<UITableViewCell> UITableView::cellForRow(const IndexPath& indexPath) const {
  auto it = shown_.find(indexPath);
  return it == shown_.end() ? nullptr : it->second;
}

void UITableView::styleSeparator(UITableViewCell& cell) const {
  cell.setSeparator(separatorStyle_ == SeparatorStyle::singleLine, separatorColor_);
}

void UITableView::layoutSubviews() {
  loadDataIfNeeded();
  const CGRect visible = bounds();
  std::map<IndexPath, CGRect> rows;
  double y = 0;
  // The walk stops once y passes the bottom of the bounds. Example: bounds 100 tall with 44-point
  // rows gives rows 0, 1 and 2 at y 0, 44 and 88, then stops at y 132.
  for (int section = 0; section < static_cast<int>(heights_.size()) && y < visible.maxY();
       ++section) {
    const auto& heights = heights_[static_cast<std::size_t>(section)];
    for (int row = 0; row < static_cast<int>(heights.size()) && y < visible.maxY(); ++row) {
      const CGRect frame(0, y, visible.width(), heights[static_cast<std::size_t>(row)]);
      if (frame.intersects(visible)) rows.emplace(IndexPath{section, row}, frame);
      y += frame.height();
    }
  }

  // Cells of rows that are no longer visible go to the pool first, so cellForRowAt() can get them
  // back from dequeueReusableCell() in this same pass.
  for (auto it = shown_.begin(); it != shown_.end();) {
    if (rows.contains(it->first)) {
      ++it;
    } else {
      enqueue(std::move(it->second));
      it = shown_.erase(it);
    }
  }
  auto source = dataSource();
  for (const auto& [path, frame] : rows) {
    auto found = shown_.find(path);
    if (found == shown_.end()) {
      // A row that has no cell yet gets none while the data source is gone; rows already shown
      // keep their cells.
      if (!source) continue;
      auto cell = source->cellForRowAt(*this, path);
      if (!cell) fatalError("the table view's data source returned no cell for a row");
      addSubview(cell);
      found = shown_.emplace(path, std::move(cell)).first;
    }
    // Every visible cell is framed and restyled on each pass, since the table's width or the row
    // positions may have changed.
    found->second->setFrame(frame);
    styleSeparator(*found->second);
  }
}

}  // namespace platform
