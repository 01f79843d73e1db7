// Host-window template of the access rules: collects an access object for every control of the window (also inside
// list rows) whose layout element has a non-empty "acl" attribute, announces it through the window registry's
// access-object event, deletes it when its control is destroyed, and re-applies all of them on IWnd::Notify flag 0.
// `T` is the window class deriving from the instance (each window class gets its own instance type); `Base` is the
// host window with its window interface (WndBase, or WndBaseOf<IIdWnd> for named windows).
//
// Threads: UI thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "Manager/IWndManager.h"
#include "Module/ModuleManager.h"
#include "UI/IAclToken.h"
#include "UI/UIAclObject.h"
#include "UI/WndBase.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SWindow.h"

template <class T, class Base = WndBase>
class UIAccessHostWndImpl : public Base {
public:
    // The registry is fetched once, when the window is built.
    template <class... Args>
    explicit UIAccessHostWndImpl(Args&&... args) : Base(std::forward<Args>(args)...), registry_(Get<IWndManager>()) {}

    // Flag 0: `arg` is an IAclToken; every access object of the window is applied with it, in list order.
    void Notify(int flag, intptr_t arg) override {
        if (flag != 0) {
            Base::Notify(flag, arg);
            return;
        }
        auto* token = reinterpret_cast<IAclToken*>(arg);
        std::vector<UIAclObject*> copy;
        for (const auto& obj : aclObjects_) copy.push_back(obj.get());
        for (UIAclObject* obj : copy) {
            if (Contains(obj)) obj->Apply(token);
        }
    }

    size_t AclObjectCount() const { return aclObjects_.size(); }

protected:
    bool _HandleEvent(toolkit::EventArgs* evt) override {
        toolkit::SWindow* created = nullptr;
        if (evt->GetID() == toolkit::EVT_CREATE) {
            created = static_cast<toolkit::EventSwndCreate*>(evt)->pNewSwnd;
        } else if (evt->GetID() == toolkit::EVT_OFPANEL) {
            auto* panel = static_cast<toolkit::EventOfPanel*>(evt);
            if (panel->pOrgEvt && panel->pOrgEvt->GetID() == toolkit::EVT_CREATE) {
                created = static_cast<toolkit::EventSwndCreate*>(panel->pOrgEvt)->pNewSwnd;
            }
        }
        if (created && !created->GetXmlAttribute("acl").empty()) Collect(created);
        return Base::_HandleEvent(evt);
    }

private:
    bool Contains(const UIAclObject* obj) const {
        for (const auto& o : aclObjects_) {
            if (o.get() == obj) return true;
        }
        return false;
    }

    void Collect(toolkit::SWindow* control) {
        aclObjects_.push_back(
            std::make_unique<UIAclObject>(base::Utf8ToAnsi(control->GetXmlAttribute("acl")), control));
        UIAclObject* obj = aclObjects_.back().get();
        control->SubscribeEvent(toolkit::EVT_DESTROY, [this, obj](toolkit::EventArgs*) {
            for (auto it = aclObjects_.begin(); it != aclObjects_.end(); ++it) {
                if (it->get() == obj) {
                    aclObjects_.erase(it);
                    break;
                }
            }
            return false;
        });
        if (registry_) registry_->aclObjectEvent.Fire(this, obj);
    }

    IWndManager* registry_;
    std::vector<std::unique_ptr<UIAclObject>> aclObjects_;  // each deleted with its control
};
