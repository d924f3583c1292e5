/*
 * Builds the layout nodes behind VStack, HStack, ZStack, Spacer and EmptyView, and the public
 * constructors wrap them in a View. A node answers measure() by running its private arrange(). It
 * answers place() by running arrange() again and placing each child at the proposal and offset
 * that arrange() chose, so measuring and placing agree. Stacks set LayoutEnv::stackAxis for their
 * children and a ZStack clears it; that is how a SpacerNode knows which axis to grow along. Empty
 * children are dropped when a stack is built.
 */
#include "platform/ui/stacks.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/ui/view_node.h"

namespace platform::ui {
namespace detail {
namespace {

using NodePtr = std::shared_ptr<const ViewNode>;

// Keeps the nodes of non-empty views in order, so [A, EmptyView, B] gets exactly one spacing,
// between A and B.
std::vector<NodePtr> nonEmpty(const std::vector<View>& content) {
  std::vector<NodePtr> nodes;
  for (const auto& view : content) {
    if (!view.node()->isEmpty()) nodes.push_back(view.node());
  }
  return nodes;
}

// `a - b` that stays infinite once infinite.
double minus(double a, double b) { return std::isinf(a) ? a : a - b; }

// A vertical or horizontal stack: distributes its length along the axis and aligns its children
// across it.
class StackNode : public ViewNode {
 public:
  // spacings_[i] is the gap between children i and i+1, so n children get n - 1 gaps. An explicit
  // spacing applies everywhere, spacers included. Otherwise a gap touching a spacer is 0 and any
  // other is defaultSpacing: [Text, Spacer, Text] gets {0, 0} and [Text, Text] gets {8}.
  StackNode(Axis axis, HorizontalAlignment horizontal, VerticalAlignment vertical,
            std::optional<double> spacing, const std::vector<View>& content)
      : axis_(axis), horizontal_(horizontal), vertical_(vertical), children_(nonEmpty(content)) {
    for (std::size_t i = 1; i < children_.size(); ++i) {
      bool nextToSpacer = children_[i - 1]->isSpacer() || children_[i]->isSpacer();
      spacings_.push_back(spacing ? *spacing : nextToSpacer ? 0 : defaultSpacing);
    }
  }

  Dimensions measure(const ProposedViewSize& proposal, const LayoutEnv& env,
                     LayoutContext& context) const override {
    return arrange(proposal, env, context).dimensions;
  }

  // Arranges again rather than reusing a measurement. Each child gets the same proposal it was
  // measured with, so it keeps the size the stack counted on.
  void place(const ProposedViewSize& proposal, Point origin, const LayoutEnv& env,
             LayoutContext& context, LayoutNode& out) const override {
    Arrangement arrangement = arrange(proposal, env, context);
    out.kind = axis_ == Axis::vertical ? "VStack" : "HStack";
    out.frame = {origin.x, origin.y, arrangement.dimensions.size.width,
                 arrangement.dimensions.size.height};
    LayoutEnv childEnv = env;
    childEnv.stackAxis = axis_;
    for (const auto& slot : arrangement.slots) {
      slot.node->place(slot.proposal, origin + slot.position, childEnv, context,
                       out.children.emplace_back());
    }
  }

 private:
  // node borrows from children_, so a Slot must not outlive its StackNode; position is relative to
  // the stack's top-left corner.
  struct Slot {
    const ViewNode* node;
    ProposedViewSize proposal;
    Dimensions dimensions;
    Point position;
  };
  struct Arrangement {
    Dimensions dimensions;
    std::vector<Slot> slots;
  };

  double along(Size size) const { return axis_ == Axis::horizontal ? size.width : size.height; }
  double across(Size size) const { return axis_ == Axis::horizontal ? size.height : size.width; }
  // A row aligns across by its vertical alignment and a column by its horizontal one, so the other
  // stored alignment is never read.
  double crossGuide(const Dimensions& dimensions) const {
    return axis_ == Axis::horizontal ? guide(vertical_, dimensions)
                                     : guide(horizontal_, dimensions);
  }

  Arrangement arrange(const ProposedViewSize& proposal, const LayoutEnv& env,
                      LayoutContext& context) const {
    LayoutEnv childEnv = env;
    childEnv.stackAxis = axis_;
    const bool horizontal = axis_ == Axis::horizontal;
    const std::optional<double> offered = horizontal ? proposal.width : proposal.height;
    // Only the length along the axis is shared out; every child gets the cross offer unchanged.
    const std::optional<double> crossOffer = horizontal ? proposal.height : proposal.width;
    auto propose = [&](std::optional<double> length) {
      return horizontal ? ProposedViewSize{length, crossOffer}
                        : ProposedViewSize{crossOffer, length};
    };

    const std::size_t n = children_.size();
    std::vector<Slot> slots(n);
    for (std::size_t i = 0; i < n; ++i) slots[i].node = children_[i].get();
    const double totalSpacing = std::accumulate(spacings_.begin(), spacings_.end(), 0.0);

    // With no length offered, each child is measured once at its ideal length along the axis and
    // nothing is shared.
    if (!offered) {
      for (auto& slot : slots) {
        slot.proposal = propose(std::nullopt);
        slot.dimensions = detail::measure(*slot.node, slot.proposal, childEnv, context);
      }
    } else {
      // Each child's range along the axis; the least flexible choose first, every other child
      // before the spacers, and each is offered an equal share of what is left. The spacers'
      // minimum lengths are held back for them.
      std::vector<double> minimum(n), flexibility(n);
      // Probing at 0 and at infinity gives each child's range. A spacer probed at infinity answers
      // infinity, so its flexibility is infinite.
      for (std::size_t i = 0; i < n; ++i) {
        minimum[i] = along(detail::measure(*slots[i].node, propose(0), childEnv, context).size);
        double maximum =
            along(detail::measure(*slots[i].node, propose(infinity), childEnv, context).size);
        flexibility[i] = std::isinf(maximum) ? infinity : maximum - minimum[i];
      }
      std::vector<std::size_t> views, spacers;
      double spacerMinimum = 0;
      for (std::size_t i = 0; i < n; ++i) {
        if (children_[i]->isSpacer()) {
          spacers.push_back(i);
          spacerMinimum += minimum[i];
        } else {
          views.push_back(i);
        }
      }
      // Spacing comes off first. In a row offered 100 with [Text, Spacer] and no spacing set,
      // remaining is 100 and the spacer's 8-point minimum is held back, so the text is offered 92.
      // If the text takes 40, the spacer is offered the 60 left.
      double remaining = minus(*offered, totalSpacing);
      for (auto* group : {&views, &spacers}) {
        // stable_sort keeps equally flexible children in written order; it changes only the order
        // of offers, never the slots' order.
        std::stable_sort(group->begin(), group->end(), [&](std::size_t a, std::size_t b) {
          return flexibility[a] < flexibility[b];
        });
        double left = group == &views ? minus(remaining, spacerMinimum) : remaining;
        std::size_t count = group->size();
        for (std::size_t i : *group) {
          // Each share is recomputed after every answer, so space a child declines passes on. Two
          // texts in a row offered 100 with spacing 8: the first is offered 46; if it takes 30,
          // the second is offered 62. A share is never below 0, and an infinite share stays
          // infinite.
          double share = std::isinf(left) ? left : std::max(0.0, left / static_cast<double>(count));
          slots[i].proposal = propose(share);
          slots[i].dimensions =
              detail::measure(*slots[i].node, slots[i].proposal, childEnv, context);
          double length = along(slots[i].dimensions.size);
          left = minus(left, length);
          // remaining is what the spacers will share, so the views' lengths come off it too; left
          // counts only the current group.
          remaining = minus(remaining, length);
          --count;
        }
      }
    }

    // Across the axis the children line up on the alignment guide; the stack spans their union.
    double before = 0, after = 0;
    // Children 20 across with guide 10, and 40 across with guide 20, give before 20 and after 20.
    // The stack is then 40 across, with the children at 10 and 0. Both start at 0, so an empty
    // stack is 0 across.
    for (const auto& slot : slots) {
      double g = crossGuide(slot.dimensions);
      before = std::max(before, g);
      after = std::max(after, across(slot.dimensions.size) - g);
    }
    double position = 0;
    for (std::size_t i = 0; i < n; ++i) {
      double crossPosition = before - crossGuide(slots[i].dimensions);
      slots[i].position =
          horizontal ? Point{position, crossPosition} : Point{crossPosition, position};
      // The last child gets no trailing spacing, so position ends as the stack's length along the
      // axis.
      position += along(slots[i].dimensions.size) + (i + 1 < n ? spacings_[i] : 0);
    }

    Arrangement arrangement;
    Size size = horizontal ? Size{position, before + after} : Size{before + after, position};
    arrangement.dimensions.size = size;
    // An empty stack has no baselines. A column with children always gets both, from first() and
    // last() of its end children, even when none has text.
    if (n > 0) {
      if (horizontal) {
        // A row's baselines are those of its first child with text.
        for (const auto& slot : slots) {
          // The last baseline also comes from the first child that has one, not from the last
          // child.
          if (!arrangement.dimensions.firstBaseline && slot.dimensions.firstBaseline)
            arrangement.dimensions.firstBaseline = slot.position.y + *slot.dimensions.firstBaseline;
          if (!arrangement.dimensions.lastBaseline && slot.dimensions.lastBaseline)
            arrangement.dimensions.lastBaseline = slot.position.y + *slot.dimensions.lastBaseline;
        }
      } else {
        // A column's first baseline is its first child's, its last baseline its last child's.
        arrangement.dimensions.firstBaseline =
            slots.front().position.y + slots.front().dimensions.first();
        arrangement.dimensions.lastBaseline =
            slots.back().position.y + slots.back().dimensions.last();
      }
    }
    arrangement.slots = std::move(slots);
    return arrangement;
  }

  Axis axis_;
  HorizontalAlignment horizontal_;
  VerticalAlignment vertical_;
  std::vector<NodePtr> children_;
  std::vector<double> spacings_;
};

// Layers its children. Every child is measured and placed with the stack's own proposal rather
// than a share of it, and with stackAxis cleared so a spacer inside grows on both axes.
class ZStackNode : public ViewNode {
 public:
  ZStackNode(Alignment alignment, const std::vector<View>& content)
      : alignment_(alignment), children_(nonEmpty(content)) {}

  Dimensions measure(const ProposedViewSize& proposal, const LayoutEnv& env,
                     LayoutContext& context) const override {
    return arrange(proposal, env, context).dimensions;
  }

  void place(const ProposedViewSize& proposal, Point origin, const LayoutEnv& env,
             LayoutContext& context, LayoutNode& out) const override {
    Arrangement arrangement = arrange(proposal, env, context);
    out.kind = "ZStack";
    out.frame = {origin.x, origin.y, arrangement.dimensions.size.width,
                 arrangement.dimensions.size.height};
    LayoutEnv childEnv = env;
    childEnv.stackAxis.reset();
    for (std::size_t i = 0; i < children_.size(); ++i) {
      // positions[i] matches children_[i] because arrange() pushes one position per child, in
      // order.
      children_[i]->place(proposal, origin + arrangement.positions[i], childEnv, context,
                          out.children.emplace_back());
    }
  }

 private:
  struct Arrangement {
    Dimensions dimensions;
    std::vector<Point> positions;
  };

  Arrangement arrange(const ProposedViewSize& proposal, const LayoutEnv& env,
                      LayoutContext& context) const {
    LayoutEnv childEnv = env;
    childEnv.stackAxis.reset();
    std::vector<Dimensions> dimensions;
    double left = 0, right = 0, above = 0, below = 0;
    for (const auto& child : children_) {
      Dimensions d = detail::measure(*child, proposal, childEnv, context);
      double gx = guide(alignment_.horizontal, d), gy = guide(alignment_.vertical, d);
      left = std::max(left, gx);
      right = std::max(right, d.size.width - gx);
      above = std::max(above, gy);
      below = std::max(below, d.size.height - gy);
      dimensions.push_back(d);
    }
    Arrangement arrangement;
    arrangement.dimensions.size = {left + right, above + below};
    for (const auto& d : dimensions) {
      Point position{left - guide(alignment_.horizontal, d), above - guide(alignment_.vertical, d)};
      arrangement.positions.push_back(position);
      // Baselines come from the first child in order, the bottom layer, that has one.
      if (!arrangement.dimensions.firstBaseline && d.firstBaseline)
        arrangement.dimensions.firstBaseline = position.y + *d.firstBaseline;
      if (!arrangement.dimensions.lastBaseline && d.lastBaseline)
        arrangement.dimensions.lastBaseline = position.y + *d.lastBaseline;
    }
    return arrangement;
  }

  Alignment alignment_;
  std::vector<NodePtr> children_;
};

class SpacerNode : public ViewNode {
 public:
  explicit SpacerNode(std::optional<double> minLength)
      : minLength_(minLength.value_or(defaultSpacing)) {}

  Dimensions measure(const ProposedViewSize& proposal, const LayoutEnv& env,
                     LayoutContext&) const override {
    auto grow = [&](std::optional<double> offered) {
      // Takes what is offered but never less than minLength_. With the default 8, an offer of 50
      // gives 50, 3 gives 8, none gives 8 and infinity gives infinity. Across its stack's axis it
      // takes 0.
      return std::max(minLength_, offered.value_or(minLength_));
    };
    if (env.stackAxis == Axis::horizontal) return {{grow(proposal.width), 0}};
    if (env.stackAxis == Axis::vertical) return {{0, grow(proposal.height)}};
    return {{grow(proposal.width), grow(proposal.height)}};
  }

  void place(const ProposedViewSize& proposal, Point origin, const LayoutEnv& env,
             LayoutContext& context, LayoutNode& out) const override {
    Size size = measure(proposal, env, context).size;
    out.kind = "Spacer";
    out.frame = {origin.x, origin.y, size.width, size.height};
  }

  bool isSpacer() const override { return true; }

 private:
  double minLength_;
};

class EmptyNode : public ViewNode {
 public:
  Dimensions measure(const ProposedViewSize&, const LayoutEnv&, LayoutContext&) const override {
    return {};
  }
  void place(const ProposedViewSize&, Point origin, const LayoutEnv&, LayoutContext&,
             LayoutNode& out) const override {
    out.kind = "EmptyView";
    out.frame = {origin.x, origin.y, 0, 0};
  }
  bool isEmpty() const override { return true; }
};

}  // namespace

std::shared_ptr<const ViewNode> makeEmptyNode() { return std::make_shared<EmptyNode>(); }

}  // namespace detail

using detail::Axis;
using detail::StackNode;

VStack::VStack(std::vector<View> content)
    : VStack(HorizontalAlignment::center, std::nullopt, std::move(content)) {}
VStack::VStack(HorizontalAlignment alignment, std::vector<View> content)
    : VStack(alignment, std::nullopt, std::move(content)) {}
VStack::VStack(std::optional<double> spacing, std::vector<View> content)
    : VStack(HorizontalAlignment::center, spacing, std::move(content)) {}
// The vertical alignment passed along is never read for a vertical axis; only `alignment` aligns
// the column.
VStack::VStack(HorizontalAlignment alignment, std::optional<double> spacing,
               std::vector<View> content)
    : View(std::make_shared<StackNode>(Axis::vertical, alignment, VerticalAlignment::center,
                                       spacing, content)) {}

HStack::HStack(std::vector<View> content)
    : HStack(VerticalAlignment::center, std::nullopt, std::move(content)) {}
HStack::HStack(VerticalAlignment alignment, std::vector<View> content)
    : HStack(alignment, std::nullopt, std::move(content)) {}
HStack::HStack(std::optional<double> spacing, std::vector<View> content)
    : HStack(VerticalAlignment::center, spacing, std::move(content)) {}
HStack::HStack(VerticalAlignment alignment, std::optional<double> spacing,
               std::vector<View> content)
    : View(std::make_shared<StackNode>(Axis::horizontal, HorizontalAlignment::center, alignment,
                                       spacing, content)) {}

ZStack::ZStack(std::vector<View> content) : ZStack(Alignment::center, std::move(content)) {}
ZStack::ZStack(Alignment alignment, std::vector<View> content)
    : View(std::make_shared<detail::ZStackNode>(alignment, content)) {}

Spacer::Spacer(std::optional<double> minLength)
    : View(std::make_shared<detail::SpacerNode>(minLength)) {}

}  // namespace platform::ui
