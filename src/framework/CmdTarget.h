#pragma once

#include <string>

#include <span>

// The state of one command's menu item or button, set by update handlers.
class CCmdUI
{
public:
    explicit CCmdUI(unsigned id) : m_nID(id) {}
    virtual ~CCmdUI() = default;

    virtual void Enable(bool bOn = true) { m_bEnabled = bOn; m_bEnableChanged = true; }
    virtual void SetCheck(int nCheck = 1) { m_nCheck = nCheck; }
    // A menu text for now (with its access key); the written one otherwise.
    virtual void SetText(std::string text) { m_strText = std::move(text); m_bTextChanged = true; }

    unsigned m_nID;
    std::string m_strText;
    bool m_bTextChanged = false;
    bool m_bEnabled = false;
    bool m_bEnableChanged = false;
    int m_nCheck = 0;
};

class CCmdTarget;

// One row of a class's command table: the command, its handler and the
// handler that decides whether it is enabled (may be null: always enabled).
struct CommandEntry
{
    unsigned id;
    void (*handler)(CCmdTarget&);
    void (*update)(CCmdTarget&, CCmdUI&);
};

namespace detail {
template <class T, void (T::*Handler)()>
void CallHandler(CCmdTarget& target) { (static_cast<T&>(target).*Handler)(); }
template <class T, void (T::*Update)(CCmdUI*)>
void CallUpdate(CCmdTarget& target, CCmdUI& ui) { (static_cast<T&>(target).*Update)(&ui); }
} // namespace detail

// Builds a table row from member functions: LG_COMMAND(32780, CLumigroveDoc,
// OnChangePath, OnUpdateChangePath).
#define LG_COMMAND(id, Class, Handler, Update) \
    CommandEntry { (id), &::detail::CallHandler<Class, &Class::Handler>, &::detail::CallUpdate<Class, &Class::Update> }
#define LG_COMMAND_NO_UPDATE(id, Class, Handler) \
    CommandEntry { (id), &::detail::CallHandler<Class, &Class::Handler>, nullptr }

// Anything that handles commands: a table per class, searched in order.
class CCmdTarget
{
public:
    virtual ~CCmdTarget() = default;

    // With pCmdUI null, runs the command's handler; otherwise runs its update
    // handler. Returns false when this target has no row for the command.
    virtual bool OnCmdMsg(unsigned nID, CCmdUI* pCmdUI);

protected:
    // Looks nID up in one table on behalf of target; a base class calls it
    // with its own table after the derived class's table found nothing.
    static bool Dispatch(std::span<const CommandEntry> table, CCmdTarget& target, unsigned nID, CCmdUI* pCmdUI);

    virtual std::span<const CommandEntry> GetCommandTable() const { return {}; }
};
