/*
 * Runs the layout pass. layout() measures the root view with the whole canvas offered, then places
 * it centred, which fills in the LayoutNode tree. A LayoutContext lasts for one pass and is passed
 * to every node. It memoises measurements by node, proposal and environment, caches image assets
 * per name and colour scheme, and keeps views made during layout alive while the pass runs. Nodes
 * go through detail::measure, not ViewNode::measure, so the same node measured under the same
 * offer and environment is computed once. LayoutNode::find and findAll then search the finished
 * tree depth first.
 */
#include "platform/ui/layout.h"

#include <functional>

#include "platform/foundation/bundle.h"
#include "platform/ui/view_node.h"

namespace platform::ui {
namespace detail {
namespace {

// Folds `value` into `seed` using shifts of the seed and an added constant, so the order in which
// values are folded changes the result.
void combine(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// First folds whether a value is present, so an empty optional and a set one hash apart; the
// double itself is folded only when set.
void combine(std::size_t& seed, std::optional<double> value) {
  combine(seed, std::hash<bool>()(value.has_value()));
  if (value) combine(seed, std::hash<double>()(*value));
}

}  // namespace

// Starts from the node's address, then folds both proposal dimensions and the environment fields
// listed below; optional colour and font parts are folded only when set.
std::size_t LayoutContext::MeasureKeyHash::operator()(const MeasureKey& key) const {
  std::size_t seed = std::hash<const void*>()(key.node);
  combine(seed, key.proposal.width);
  combine(seed, key.proposal.height);
  const EnvironmentValues& values = key.env.values;
  combine(seed, static_cast<std::size_t>(values.colorScheme));
  if (values.foregroundColor) {
    combine(seed, values.foregroundColor->red);
    combine(seed, values.foregroundColor->green);
    combine(seed, values.foregroundColor->blue);
    combine(seed, values.foregroundColor->alpha);
  }
  if (values.font) {
    combine(seed, values.font->size);
    combine(seed, static_cast<std::size_t>(values.font->weight));
  }
  combine(seed, static_cast<std::size_t>(values.multilineTextAlignment));
  // A missing line limit is folded as -1 converted to size_t, which is the largest size_t value.
  combine(seed, static_cast<std::size_t>(values.lineLimit.value_or(-1)));
  // No stack axis folds as 0, and each axis as its enum value plus 1, so an unset axis never
  // hashes like a set one.
  combine(seed, static_cast<std::size_t>(key.env.stackAxis ? 1 + int(*key.env.stackAxis) : 0));
  return seed;
}

// Returns the cached asset for this scheme and name, or loads it. In the dark scheme the name with
// "~dark" appended (for "logo", "logo~dark") is tried first, then the plain name. A null result
// from a failed load is cached as well, so a missing image is looked up once per context.
std::shared_ptr<const ImageAsset> LayoutContext::image(const std::string& name,
                                                       ColorScheme scheme) {
  std::string key = (scheme == ColorScheme::dark ? "dark:" : "light:") + name;
  if (auto found = images_.find(key); found != images_.end()) return found->second;
  const Bundle& bundle = Bundle::main();
  std::vector<AssetFile> files;
  if (scheme == ColorScheme::dark) files = bundle.assetFiles(name + "~dark");
  if (files.empty()) files = bundle.assetFiles(name);
  std::shared_ptr<const ImageAsset> asset = ImageAsset::load(std::move(files));
  images_.emplace(std::move(key), asset);
  return asset;
}

// Stores a view made during layout, so the reference handed back (for example to a
// GeometryReader's content) stays usable while the context lives.
const View& LayoutContext::keep(View view) { return kept_.emplace_back(std::move(view)); }

// The first call for a given node, proposal and environment runs the node's own measure and stores
// the Dimensions; each later identical call returns the stored value.
Dimensions measure(const ViewNode& node, const ProposedViewSize& proposal, const LayoutEnv& env,
                   LayoutContext& context) {
  LayoutContext::MeasureKey key{&node, proposal, env};
  if (auto found = context.measured.find(key); found != context.measured.end()) {
    return found->second;
  }
  Dimensions dimensions = node.measure(proposal, env, context);
  context.measured.emplace(std::move(key), dimensions);
  return dimensions;
}

}  // namespace detail

// Pre-order: this node, then each child's subtree in turn. The first match found is returned.
const LayoutNode* LayoutNode::find(std::string_view identifier) const {
  if (id == identifier) return this;
  for (const auto& child : children) {
    if (const LayoutNode* found = child.find(identifier)) return found;
  }
  return nullptr;
}

// Collects matches in pre-order through a recursive std::function. A matching node is still
// descended into, so matches nested inside it are also returned.
std::vector<const LayoutNode*> LayoutNode::findAll(std::string_view wanted) const {
  std::vector<const LayoutNode*> found;
  std::function<void(const LayoutNode&)> visit = [&](const LayoutNode& node) {
    if (node.kind == wanted) found.push_back(&node);
    for (const auto& child : node.children) visit(child);
  };
  visit(*this);
  return found;
}

// The root chooses its size from the full-canvas offer, and the leftover space is split evenly.
// For example, a 100×50 canvas and a 60×20 choice give an origin of (20, 15). A choice larger than
// the canvas gives a negative origin. The stack axis starts unset.
LayoutTree layout(const View& view, Size size, const LayoutOptions& options) {
  detail::LayoutContext context;
  detail::LayoutEnv env{options.environment, std::nullopt};
  ProposedViewSize proposal{size.width, size.height};
  const detail::ViewNode& root = *view.node();
  // Measured through the cache, so the place call below can reuse this result.
  Size chosen = detail::measure(root, proposal, env, context).size;
  LayoutTree tree;
  tree.size = size;
  root.place(proposal, {(size.width - chosen.width) / 2, (size.height - chosen.height) / 2}, env,
             context, tree.root);
  return tree;
}

}  // namespace platform::ui
