#pragma once

#include <memory>
#include <string>

#include "engine/core/event.h"
#include "engine/core/game_object.h"

namespace Brumo {

// A pop-up view that takes part in the ordered stack: told when to show or hide itself. The stack
// never keeps a view alive: it holds a weak token that expires when the view is destroyed, so a
// view destroyed without RemoveView is dropped (with a warning) and never called.
class IOrderedView {
public:
    IOrderedView() : token_(std::make_shared<IOrderedView*>(this)) {}
    IOrderedView(const IOrderedView&) = delete;
    IOrderedView& operator=(const IOrderedView&) = delete;
    virtual ~IOrderedView() = default;

    virtual void OnVisibilityChanged(bool visible) = 0;

    [[nodiscard]] std::weak_ptr<IOrderedView*> token() const { return token_; }

private:
    std::shared_ptr<IOrderedView*> token_;
};

// The one stack of pop-up views, sorted by order (highest on top; of equal orders the most recent
// is higher). At rest the views of the top order are visible and every other view has been told
// to hide; while a full-screen advert is visible every view has been told to hide. Order 0 asks
// for one above the current top. Static state, reset with the engine's statics; main thread only.
class OrderedViewsManager {
public:
    OrderedViewsManager() = delete;

    class ViewNode : public std::enable_shared_from_this<ViewNode> {
    public:
        ViewNode(IOrderedView& view, int order_) : order(order_), view_(view.token()) {}

        int order = 0;
        bool visible = false;  // the state last told to the view

        // The view, or null when it is lost.
        [[nodiscard]] IOrderedView* value() const;
        [[nodiscard]] ViewNode* up() const { return up_.lock().get(); }
        [[nodiscard]] ViewNode* down() const { return down_.get(); }
        [[nodiscard]] ViewNode* Next() const { return up(); }
        [[nodiscard]] ViewNode* Previous() const { return down(); }
        [[nodiscard]] bool Equals(const IOrderedView* other) const;
        // A new node directly below / above this one (above the top: the new top).
        ViewNode& InsertAfter(IOrderedView& view, int order_);
        ViewNode& InsertBefore(IOrderedView& view, int order_);
        // Tells the view, when forced or when the state changes; false for a lost view or one
        // whose handler failed (logged with the prefix "Ordered View").
        bool TryVisibilityChange(bool visible_, bool force);
        // True, with a warning, when the view is gone.
        [[nodiscard]] bool IsLost() const;
        // Unlinks the node; true when it was the top.
        bool Delete();
        [[nodiscard]] bool linked() const { return linked_; }

    private:
        friend class OrderedViewsManager;
        std::weak_ptr<IOrderedView*> view_;
        std::weak_ptr<ViewNode> up_;
        std::shared_ptr<ViewNode> down_;
        bool linked_ = true;
    };

    static void AddView(IOrderedView* view, int order);
    static void RemoveView(IOrderedView* view);
    // The visibility pass; `simple` stops below the second hidden group.
    static void Refresh(bool simple);
    static void SetVisibility(bool visible);
    static void OnFullscreenAdVisibilityChanged(bool adVisible);
    [[nodiscard]] static bool IsVisibilityAny();
    [[nodiscard]] static int GetNextOrder();
    [[nodiscard]] static bool global_visible();

    [[nodiscard]] static ViewNode* topNode();
    [[nodiscard]] static ViewNode* last() { return topNode(); }
    [[nodiscard]] static ViewNode* lowestNode();
    [[nodiscard]] static ViewNode* first() { return lowestNode(); }

private:
    static void EnsureInit();
};

// An empty marker on the service container, added in the editor only, so the stack can be found
// while inspecting the running game.
class OrderedViewsComponent : public engine::Component {};

// Makes a scene object a view: it joins the stack when enabled and leaves it when disabled or
// destroyed; when the stack hides it, it is deactivated (without leaving the stack) and comes
// back when uncovered.
class OrderedGameObject : public engine::Component, public IOrderedView {
public:
    bool ignoreNext = false;
    engine::Event<> OnShown;
    engine::Event<> OnHide;

    void OnVisibilityChanged(bool visible) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
};

}  // namespace Brumo
