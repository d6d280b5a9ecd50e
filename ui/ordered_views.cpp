/*
 * Keeps views in a stack sorted by order and tells them when to show or hide. Views sharing the
 * top order are visible and lower ones hidden; while a full-screen advert is up, all are hidden.
 * The stack is a linked list in which down links own and up links only observe, and nodes hold
 * their views weakly. AddView and RemoveView edit the list and call Refresh when its top changes.
 * Handlers may call back into the manager, so Refresh starts again when it finds its current node
 * unlinked.
 */
#include "ui/ordered_views.h"

#include <exception>
#include <stdexcept>
#include <typeinfo>

#include "core/ads_interop.h"
#include "core/agent_object.h"
#include "core/service_container.h"
#include "core/utils.h"
#include "engine/core/log.h"
#include "engine/input/device.h"
#include "ui/ui_static_reset.h"

namespace Brumo {

namespace {

using Node = OrderedViewsManager::ViewNode;

struct StackState {
    bool initialised = false;
    bool global_visible = true;
    std::shared_ptr<Node> top;
};

StackState& Stack() {
    static StackState s;
    static const bool registered = detail::RegisterUiReset([] {
        // Unlinked from the top one by one, so a long chain is not freed recursively.
        std::shared_ptr<Node> node = s.top;
        while (node) {
            // Taken before Delete, which clears the down link and could otherwise release the rest
            // of the chain.
            std::shared_ptr<Node> below =
                node->down() != nullptr ? node->down()->shared_from_this() : nullptr;
            node->Delete();
            node = std::move(below);
        }
        // Also clears the initialised flag, so the next use goes through EnsureInit again.
        s = StackState{};
    });
    (void)registered;
    return s;
}

std::shared_ptr<Node> Shared(Node* node) {
    return node != nullptr ? node->shared_from_this() : nullptr;
}

// Walks are bounded: a view whose handler re-enters the stack forever must not hang the frame.
constexpr int kMaxRestarts = 1000;

}  // namespace

// ---- ViewNode
// ------------------------------------------------------------------------------------

IOrderedView* Node::value() const {
    // The handle is weak, so a view that no longer exists reads as null instead of leaving a
    // dangling pointer.
    const std::shared_ptr<IOrderedView*> held = view_.lock();
    return held ? *held : nullptr;
}

bool Node::Equals(const IOrderedView* other) const { return other != nullptr && value() == other; }

Node& Node::InsertAfter(IOrderedView& view, int order_) {
    auto node = std::make_shared<Node>(view, order_);
    // The new node takes its share of the lower chain before down_ is overwritten; in the other
    // order the chain could lose its only owner.
    node->down_ = down_;
    if (down_) down_->up_ = node;
    node->up_ = weak_from_this();
    down_ = node;
    return *node;
}

Node& Node::InsertBefore(IOrderedView& view, int order_) {
    auto node = std::make_shared<Node>(view, order_);
    const std::shared_ptr<Node> above = up_.lock();
    // The new node must own this one before the link from above is redirected. Inserting 4 before
    // 3 in the chain 5, 3 gives 5, 4, 3; with nothing above, the new node becomes the stack's top.
    node->down_ = shared_from_this();
    node->up_ = above;
    up_ = node;
    if (above) {
        above->down_ = node;
    } else {
        Stack().top = node;
    }
    return *node;
}

// False means that the view is gone or its handler threw, and the callers then drop the node.
bool Node::TryVisibilityChange(bool visible_, bool force) {
    IOrderedView* view = value();
    if (view == nullptr) return false;
    if (!force && visible_ == visible) return true;
    // Stored before the handler runs, so a refresh started from inside it sees the new state and
    // does not call the view again.
    visible = visible_;
    try {
        view->OnVisibilityChanged(visible_);
    } catch (const std::exception& e) {
        Utils::LogException(e, "Ordered View");
        return false;
    } catch (...) {
        Utils::LogException(std::runtime_error("unknown error"), "Ordered View");
        return false;
    }
    return true;
}

// Logs a warning each time it finds a lost view, so callers delete the node straight away to avoid
// repeats.
bool Node::IsLost() const {
    if (value() != nullptr) return false;
    engine::Log::Warning("Ordered Views: The view with order " + std::to_string(order) +
                         " was removed from memory before `this.RemoveView()` was called.\n"
                         "Please check if you forgot to call `this.RemoveView()` in the view's "
                         "life cycle.");
    return true;
}

// Returns true only when the node was the top one, which callers take as the sign that visibility
// must be worked out again. A second call on the same node does nothing and returns false.
bool Node::Delete() {
    if (!linked_) return false;
    // The link from above may be the last owner, so without this the node could be freed while
    // still being unlinked.
    const std::shared_ptr<Node> keep = shared_from_this();
    const std::shared_ptr<Node> above = up_.lock();
    const bool was_top = !above;
    if (down_) down_->up_ = above;
    if (above) {
        above->down_ = down_;
    } else if (Stack().top == keep) {
        Stack().top = down_;
    }
    up_.reset();
    down_.reset();
    linked_ = false;
    return was_top;
}

// ---- OrderedViewsManager
// -------------------------------------------------------------------------

void OrderedViewsManager::EnsureInit() {
    StackState& s = Stack();
    if (s.initialised) return;
    // Set first, so a call that comes back in during the set-up does not subscribe a second time.
    s.initialised = true;
    ADS::Core::AdsInterop::OnFullscreenAdVisibilityChanged += &OnFullscreenAdVisibilityChanged;
    // An advert already on screen at first use hides the first views too.
    s.global_visible = !ADS::Core::AdsInterop::isFullscreenAdVisible();
    if (engine::Application::isEditor()) ServiceContainer::AddComponent<OrderedViewsComponent>();
}

Node* OrderedViewsManager::topNode() { return Stack().top.get(); }

Node* OrderedViewsManager::lowestNode() {
    Node* node = topNode();
    while (node != nullptr && node->down() != nullptr) node = node->down();
    return node;
}

bool OrderedViewsManager::global_visible() { return Stack().global_visible; }

int OrderedViewsManager::GetNextOrder() {
    const Node* top = topNode();
    // Counting starts at 1 because AddView reads an order of 0 as a request for an automatic one.
    return top != nullptr ? top->order + 1 : 1;
}

bool OrderedViewsManager::IsVisibilityAny() {
    return Stack().global_visible && topNode() != nullptr;
}

void OrderedViewsManager::SetVisibility(bool visible) {
    EnsureInit();
    StackState& s = Stack();
    if (visible == s.global_visible) return;
    s.global_visible = visible;
    Refresh(false);
}

void OrderedViewsManager::OnFullscreenAdVisibilityChanged(bool adVisible) {
    SetVisibility(!adVisible);
}

// Order 0 places the view one above the current top: 4 over a top of 3. A view already in the
// stack keeps its single node, which is moved if the order asks for it.
void OrderedViewsManager::AddView(IOrderedView* view, int order) {
    if (view == nullptr) {
        engine::Log::Error("Ordered Views: You trying add is NULL");
        return;
    }
    EnsureInit();
    StackState& s = Stack();
    if (!s.top) {
        s.top = std::make_shared<Node>(*view, order == 0 ? 1 : order);
        Refresh(false);
        return;
    }
    const bool automatic = order == 0;
    const int effective = automatic ? s.top->order + 1 : order;
    bool lost_top = false;
    std::shared_ptr<Node> existing;
    // Walks the whole list, both to drop lost views and to find an existing node for this view.
    for (std::shared_ptr<Node> node = s.top; node;) {
        std::shared_ptr<Node> below = Shared(node->down());
        if (node->IsLost()) {
            if (node->Delete()) lost_top = true;
        } else if (!existing && node->Equals(view)) {
            existing = node;
        }
        node = std::move(below);
    }
    if (existing) {
        const bool in_top_group = s.top && existing->order == s.top->order;
        // An automatic view already in the top group stays where it is. Otherwise adding it again
        // at a top of 5 would raise it to 6, then 7, and so on.
        if (existing->order == effective || (automatic && in_top_group)) {
            if (lost_top) Refresh(false);
            return;
        }
        // A move is a removal followed by a fresh add: an automatic view at 2 under a top of 5
        // comes back at 6.
        if (existing->Delete()) Refresh(false);
        AddView(view, order);
        return;
    }
    if (!s.top) {
        s.top = std::make_shared<Node>(*view, effective);
        Refresh(false);
        return;
    }
    // Directly above the first node from the top whose order is not greater: among equal orders
    // the new view goes above.
    Node* inserted = nullptr;
    // With orders 5 and 3 in the stack, another 3 goes above the old one, while a 1 passes both
    // and is attached below the lowest node.
    for (Node* node = s.top.get(); node != nullptr; node = node->down()) {
        if (node->order <= effective) {
            inserted = &node->InsertBefore(*view, effective);
            break;
        }
        if (node->down() == nullptr) {
            inserted = &node->InsertAfter(*view, effective);
            break;
        }
    }
    // The refresh shows the new top and hides the former one, unless their orders are equal, in
    // which case both stay visible.
    if (inserted == s.top.get()) {
        Refresh(false);
        return;
    }
    if (lost_top) Refresh(false);
    const Node* top = s.top.get();
    const IOrderedView* top_view = top != nullptr ? top->value() : nullptr;
    engine::Log::Info(
        "Ordered Views: You added new View with low order and call hide.\nYour order: " +
        std::to_string(effective) +
        " < top order: " + std::to_string(top != nullptr ? top->order : 0) + " of " +
        (top_view != nullptr ? FullTypeName(typeid(*top_view)) : std::string()));
    const std::shared_ptr<Node> keep = inserted->shared_from_this();
    // Forced, because the node may already be marked hidden and the view would then not be told. A
    // view that fails here is dropped.
    if (!keep->TryVisibilityChange(false, true)) keep->Delete();
}

void OrderedViewsManager::RemoveView(IOrderedView* view) {
    if (view == nullptr) {
        engine::Log::Error("Ordered Views: You trying remove is NULL view");
        return;
    }
    StackState& s = Stack();
    bool top_removed = false;
    for (std::shared_ptr<Node> node = s.top; node;) {
        std::shared_ptr<Node> below = Shared(node->down());
        if (node->IsLost()) {
            if (node->Delete()) top_removed = true;
        } else if (node->Equals(view)) {
            if (node->Delete()) top_removed = true;
            // AddView keeps one node per view, so the search can end here. Lost views met on the
            // way are dropped as well.
            break;
        }
        node = std::move(below);
    }
    // Removing a lower node changes nobody else's visibility. The removed view itself is not
    // notified.
    if (top_removed) Refresh(false);
}

void OrderedViewsManager::Refresh(bool simple) {
    StackState& s = Stack();
    for (int restarts = 0; restarts < kMaxRestarts; ++restarts) {
        bool restart = false;
        std::shared_ptr<Node> node = s.top;
        if (!node) return;
        const int visible_order = node->order;
        int group_order = visible_order;
        int hidden_groups = 0;
        while (node) {
            if (!node->linked()) {
                restart = true;  // a view's handler changed the stack under the walk
                break;
            }
            std::shared_ptr<Node> below = Shared(node->down());
            if (node->IsLost()) {
                // Losing the top makes visible_order stale, so the walk starts again; a lost view
                // further down is simply skipped.
                if (node->Delete()) {
                    restart = true;
                    break;
                }
                node = std::move(below);
                continue;
            }
            // The simple mode ends at the second group below the top: with orders 5, 4 and 3 it
            // handles 5 and 4 and returns on reaching 3.
            if (simple && node->order != group_order) {
                group_order = node->order;
                if (++hidden_groups >= 2) return;
            }
            // With orders 5, 5 and 3, both fives are shown and the 3 is hidden.
            const bool visible = s.global_visible && node->order == visible_order;
            // Not forced, so after a restart the views that already have the right state are not
            // called again.
            if (!node->TryVisibilityChange(visible, false)) {
                node->Delete();
                // A failed visible view may have been the last of its group, so the top order is
                // read afresh. A failed hidden one affects nobody else.
                if (visible) {
                    restart = true;
                    break;
                }
            }
            node = std::move(below);
        }
        if (!restart) return;
    }
    engine::Log::Warning(
        "Ordered Views: the views kept changing the stack; visibility pass stopped");
}

// ---- OrderedGameObject
// ---------------------------------------------------------------------------

void OrderedGameObject::OnEnable() {
    if (ignoreNext) return;
    OrderedViewsManager::AddView(this, 0);
}

void OrderedGameObject::OnDisable() {
    if (ignoreNext) return;
    OrderedViewsManager::RemoveView(this);
}

// Needed besides OnDisable, because an object the manager has hidden skipped its removal there and
// is still in the stack.
void OrderedGameObject::OnDestroy() { OrderedViewsManager::RemoveView(this); }

void OrderedGameObject::OnVisibilityChanged(bool visible) {
    if (gameObject().activeSelf() != visible) {
        // SetActive triggers OnEnable or OnDisable on this component. Without the flag, being
        // hidden would remove the view from the stack, and it would never be shown again.
        ignoreNext = true;
        gameObject().SetActive(visible);
        ignoreNext = false;
    }
    if (visible) {
        OnShown.Invoke();
    } else {
        OnHide.Invoke();
    }
}

}  // namespace Brumo
