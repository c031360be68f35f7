/*
 * Turns each edit of a document into a command on its QUndoStack. The edit methods build a command
 * and push it; the push runs redo at once, so the change is made in the command's Do. Do and Undo
 * call the document's operations and return the rows they touched, which the base class sends out
 * as StepApplied. A command works with stored positions, so it relies on finding the pictures in
 * the order its last run left them. The constructor ties the stack's clean state to the document's
 * modified flag in both directions.
 */
#include "view/DocumentHistory.h"

#include "model/PictureInfo.h"

#include <QUndoCommand>

#include <algorithm>
#include <memory>

// A step of the history: does and undoes itself through the document's own
// operations and says which rows it touched each way.
class CHistoryCommand : public QUndoCommand
{
public:
    CHistoryCommand(CDocumentHistory& history, const QString& text)
        : QUndoCommand(text)
        , m_history(history)
    {
    }

    // QUndoStack calls redo and undo before it moves its index, so a slot on StepApplied that
    // reads the stack still sees the position before the step.
    void redo() override { Touched(Do()); }
    void undo() override { Touched(Undo()); }

protected:
    virtual std::vector<int> Do() = 0;
    virtual std::vector<int> Undo() = 0;
    // Friendship is not inherited: the commands derived from this class can reach the private
    // m_doc only through here.
    CLumigroveDoc& Doc() { return m_history.m_doc; }

private:
    void Touched(const std::vector<int>& rows) { emit m_history.StepApplied(rows); }

    CDocumentHistory& m_history;
};

namespace {

QString Plural(const char* one, const char* many, std::size_t n)
{
    return QString::fromUtf8(n == 1 ? one : many);
}

// Pictures put in at positions (ascending) and taken out again: an add
// does the first and undoes with the second, a remove the other way round.
// The records taken out are kept whole, captions included.
class CInsertRemoveCommand : public CHistoryCommand
{
public:
    CInsertRemoveCommand(CDocumentHistory& history, const QString& text, bool bInsert, std::vector<int> rows,
                         std::vector<std::unique_ptr<CPictureInfo>> records)
        : CHistoryCommand(history, text)
        , m_bInsert(bInsert)
        , m_rows(std::move(rows))
        , m_records(std::move(records))
    {
        // A remove arrives without records; this gives it one null slot per row for TakeOut to
        // fill.
        m_records.resize(m_rows.size());
    }

protected:
    std::vector<int> Do() override { return m_bInsert ? PutIn() : TakeOut(); }
    std::vector<int> Undo() override { return m_bInsert ? TakeOut() : PutIn(); }

private:
    // Ascending order makes each row right when its turn comes: with rows 1 and 3, putting 1 in
    // first shifts the rest, so 3 is again the second picture's old place. The records move into
    // the document and leave null pointers here until TakeOut.
    std::vector<int> PutIn()
    {
        for (std::size_t k = 0; k < m_rows.size(); ++k)
            Doc().InsertPicture(m_rows[k], std::move(m_records[k]));
        return m_rows;
    }

    std::vector<int> TakeOut()
    {
        // Last row first, so that taking a picture does not shift those still to be taken: with
        // rows 1 and 3, taking 1 first would leave the other picture at 2. The test comes before
        // the decrement, so the unsigned index is never below zero in the body.
        for (std::size_t k = m_rows.size(); k-- > 0;)
            m_records[k] = Doc().TakePicture(m_rows[k]);
        // The pictures are gone, so there are no rows to select.
        return {};
    }

    bool m_bInsert;
    std::vector<int> m_rows;
    std::vector<std::unique_ptr<CPictureInfo>> m_records;
};

// Pictures moved one at a time; undone by the opposite moves in reverse.
class CMoveCommand : public CHistoryCommand
{
public:
    CMoveCommand(CDocumentHistory& history, const QString& text, std::vector<std::pair<int, int>> moves)
        : CHistoryCommand(history, text)
        , m_moves(std::move(moves))
    {
    }

protected:
    std::vector<int> Do() override
    {
        for (const auto& [from, to] : m_moves)
            Doc().MovePicture(from, to);
        return Follow(m_moves);
    }

    std::vector<int> Undo() override
    {
        // Each move was made on the list the earlier ones left, so the last is undone first: 0 to
        // 3, then 1 to 2, comes back as 2 to 1, then 3 to 0.
        std::vector<std::pair<int, int>> back;
        for (auto it = m_moves.rbegin(); it != m_moves.rend(); ++it)
            back.emplace_back(it->second, it->first);
        for (const auto& [from, to] : back)
            Doc().MovePicture(from, to);
        return Follow(back);
    }

private:
    // Where the moved pictures stand after the moves.
    static std::vector<int> Follow(const std::vector<std::pair<int, int>>& moves)
    {
        // Each move shifts the noted positions it passes over, then notes where its own picture
        // landed. For 0 to 3 done twice, the first gives {3}; the second lowers that to 2 and adds
        // a new 3, giving {2, 3}.
        std::vector<int> at;
        for (const auto& [from, to] : moves) {
            // Looked up before the loop changes any position. A picture moved earlier has its
            // entry updated instead of being listed twice; the loop leaves that entry alone and
            // adds none, so the iterator stays valid.
            auto it = std::find(at.begin(), at.end(), from);
            for (int& p : at) {
                if (from < to && p > from && p <= to)
                    --p;
                else if (from > to && p >= to && p < from)
                    ++p;
            }
            if (it != at.end())
                *it = to;
            else
                at.push_back(to);
        }
        std::sort(at.begin(), at.end());
        return at;
    }

    std::vector<std::pair<int, int>> m_moves;
};

// Keeps only the order the sort returned. It must hold each position from 0 to the count less one
// exactly once, because Undo uses its values as indexes.
class CSortCommand : public CHistoryCommand
{
public:
    CSortCommand(CDocumentHistory& history, const QString& text, CDocumentHistory::SortFunction sort)
        : CHistoryCommand(history, text)
        , m_sort(std::move(sort))
    {
    }

protected:
    std::vector<int> Do() override
    {
        // The sort runs once; redo puts back the order it found.
        if (m_sort) {
            m_order = m_sort(Doc());
            // The empty function marks the first run as done and releases whatever it captured.
            m_sort = nullptr;
        } else {
            Doc().ReorderPictures(m_order);
        }
        return {};
    }

    std::vector<int> Undo() override
    {
        // The inverse order puts every picture back where it came from.
        std::vector<int> inverse(m_order.size());
        // An order of {2, 0, 1} gives {1, 2, 0}: slot 2 gets 0, slot 0 gets 1 and slot 1 gets 2.
        for (std::size_t k = 0; k < m_order.size(); ++k)
            inverse[static_cast<std::size_t>(m_order[k])] = static_cast<int>(k);
        Doc().ReorderPictures(inverse);
        return {};
    }

private:
    CDocumentHistory::SortFunction m_sort;
    std::vector<int> m_order;
};

// Makes one step of a run of typing. The stack runs the new command first, then offers it to the
// one before through mergeWith. QUndoStack does not merge into a command at its clean index, so
// typing after a save starts a new step.
class CCaptionCommand : public CHistoryCommand
{
public:
    CCaptionCommand(CDocumentHistory& history, int i, std::string before, std::string after, int session)
        : CHistoryCommand(history, QStringLiteral("Edit Caption"))
        , m_nIndex(i)
        , m_before(std::move(before))
        , m_after(std::move(after))
        , m_nSession(session)
    {
    }

    // The base class returns -1, which never merges. No other command here has an id, and that is
    // what allows the unchecked cast in mergeWith; another command that merges needs a different
    // number.
    int id() const override { return 1; }

    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* next = static_cast<const CCaptionCommand*>(other);
        if (next->m_nIndex != m_nIndex || next->m_nSession != m_nSession)
            return false;
        // Only the end text is taken over, while m_before stays that of the first change: typing
        // S, Su, Sun into an empty caption leaves one step from empty to Sun.
        m_after = next->m_after;
        return true;
    }

protected:
    std::vector<int> Do() override
    {
        Doc().SetPictureCaption(m_nIndex, m_after);
        return { m_nIndex };
    }

    std::vector<int> Undo() override
    {
        Doc().SetPictureCaption(m_nIndex, m_before);
        return { m_nIndex };
    }

private:
    int m_nIndex;
    std::string m_before;
    std::string m_after;
    int m_nSession;
};

// Several captions set at once (taken from the photos' metadata).
class CCaptionsCommand : public CHistoryCommand
{
public:
    CCaptionsCommand(CDocumentHistory& history, const QString& text, std::vector<CDocumentHistory::CaptionChange> changes)
        : CHistoryCommand(history, text)
        , m_changes(std::move(changes))
    {
    }

protected:
    std::vector<int> Do() override { return Apply(&CDocumentHistory::CaptionChange::after); }
    std::vector<int> Undo() override { return Apply(&CDocumentHistory::CaptionChange::before); }

private:
    // The member pointer picks which text of each change is written, so doing and undoing share
    // one loop.
    std::vector<int> Apply(std::string CDocumentHistory::CaptionChange::*side)
    {
        std::vector<int> rows;
        for (const CDocumentHistory::CaptionChange& change : m_changes) {
            Doc().SetPictureCaption(change.index, change.*side);
            rows.push_back(change.index);
        }
        return rows;
    }

    std::vector<CDocumentHistory::CaptionChange> m_changes;
};

class CFieldsCommand : public CHistoryCommand
{
public:
    CFieldsCommand(CDocumentHistory& history, CLumigroveDoc::PageFields before, CLumigroveDoc::PageFields after)
        : CHistoryCommand(history, QStringLiteral("Edit File Information"))
        , m_before(std::move(before))
        , m_after(std::move(after))
    {
    }

protected:
    std::vector<int> Do() override
    {
        Doc().SetPageFields(m_after);
        return {};
    }

    std::vector<int> Undo() override
    {
        Doc().SetPageFields(m_before);
        return {};
    }

private:
    CLumigroveDoc::PageFields m_before;
    CLumigroveDoc::PageFields m_after;
};

// Change Path is undone by the paths it replaced; only the paths are kept.
class CChangePathCommand : public CHistoryCommand
{
public:
    CChangePathCommand(CDocumentHistory& history, std::string original, std::string replacement)
        : CHistoryCommand(history, QStringLiteral("Change Path"))
        , m_original(std::move(original))
        , m_replacement(std::move(replacement))
    {
    }

protected:
    std::vector<int> Do() override
    {
        // Read before ChangePath overwrites the paths, and read again on every redo, since Undo
        // empties the set.
        m_before = Doc().GetPaths();
        Doc().ChangePath(m_original, m_replacement);
        return {};
    }

    std::vector<int> Undo() override
    {
        Doc().SetPaths(m_before);
        // The set is needed only while the step is done, so its memory is let go here.
        m_before = {};
        return {};
    }

private:
    std::string m_original;
    std::string m_replacement;
    CLumigroveDoc::PathSet m_before;
};

} // namespace

CDocumentHistory& CDocumentHistory::Of(CLumigroveDoc& doc)
{
    // The cast gives null while no history is attached, so the first call makes one and later
    // calls find it.
    if (auto* pHistory = dynamic_cast<CDocumentHistory*>(doc.GetAttachment()))
        return *pHistory;
    // The constructor is private, which rules out make_unique. The document takes ownership in the
    // next line.
    auto* pHistory = new CDocumentHistory(doc);
    doc.SetAttachment(std::unique_ptr<CDocument::CAttachment>(pHistory));
    return *pHistory;
}

CDocumentHistory::CDocumentHistory(CLumigroveDoc& doc)
    : m_doc(doc)
{
    // The stack at its clean index is the document as saved (or as opened).
    if (!doc.IsModified())
        m_stack.setClean();
    // Undoing to the clean index gets here with true and clears the flag. That calls the listener
    // below, and m_bFollowingStack keeps it from calling setClean while the stack is still
    // reporting.
    connect(&m_stack, &QUndoStack::cleanChanged, this, [this](bool bClean) {
        m_bFollowingStack = true;
        m_doc.SetModifiedFlag(!bClean);
        m_bFollowingStack = false;
    });
    // A save (or anything else that declares the document unmodified)
    // makes the present state the clean one.
    doc.SetModifiedListener([this](bool bModified) {
        if (!bModified && !m_bFollowingStack)
            m_stack.setClean();
    });
}

// The listener captured this, so it has to come off while the document can still be called.
CDocumentHistory::~CDocumentHistory()
{
    m_doc.SetModifiedListener(nullptr);
}

// The new records carry only a file name; everything else keeps its default. An empty list ends in
// the other Insert, which pushes nothing.
void CDocumentHistory::Insert(int before, const std::vector<std::string>& paths)
{
    std::vector<std::unique_ptr<CPictureInfo>> records;
    for (const std::string& path : paths) {
        auto record = std::make_unique<CPictureInfo>();
        record->m_strFileName = path;
        records.push_back(std::move(record));
    }
    const QString text = Plural("Add Picture", "Add Pictures", paths.size());
    Insert(before, std::move(records), text);
}

void CDocumentHistory::Insert(int before, std::vector<std::unique_ptr<CPictureInfo>> records, const QString& text)
{
    if (records.empty())
        return;
    std::vector<int> rows;
    // Three records before position 4 get rows 4, 5 and 6, the ascending order PutIn needs.
    for (std::size_t k = 0; k < records.size(); ++k)
        rows.push_back(before + static_cast<int>(k));
    m_stack.push(new CInsertRemoveCommand(*this, text, true, std::move(rows), std::move(records)));
}

void CDocumentHistory::Remove(const std::vector<int>& rows, const QString& text)
{
    if (rows.empty())
        return;
    // The command starts with no records; its first run, inside this push, takes them from the
    // document.
    m_stack.push(new CInsertRemoveCommand(*this, text.isEmpty() ? Plural("Remove Picture", "Remove Pictures", rows.size()) : text,
                                          false, rows, {}));
}

void CDocumentHistory::Move(const std::vector<std::pair<int, int>>& moves, const QString& text)
{
    if (!moves.empty())
        m_stack.push(new CMoveCommand(*this, text, moves));
}

void CDocumentHistory::Sort(bool bAscending)
{
    Sort(bAscending ? QStringLiteral("Sort Ascending") : QStringLiteral("Sort Descending"),
         [bAscending](CLumigroveDoc& doc) { return doc.SortPictures(bAscending); });
}

void CDocumentHistory::Sort(const QString& text, SortFunction sort)
{
    // Pushed without a look at whether the order changes: the sort first runs inside the push.
    m_stack.push(new CSortCommand(*this, text, std::move(sort)));
}

void CDocumentHistory::SetCaptions(const QString& text, std::vector<CaptionChange> changes)
{
    if (!changes.empty())
        m_stack.push(new CCaptionsCommand(*this, text, std::move(changes)));
}

void CDocumentHistory::SetCaption(int i, const std::string& caption)
{
    // The old caption is read before the push replaces it. If the step merges, this text is
    // dropped with the new command.
    m_stack.push(new CCaptionCommand(*this, i, m_doc.GetPictureCaption(i), caption, m_nTypingSession));
}

void CDocumentHistory::SetPageFields(const CLumigroveDoc::PageFields& before, const CLumigroveDoc::PageFields& after)
{
    // Equal fields make no step, so closing the dialog unchanged leaves the document unmodified
    // and the redo steps in place.
    if (!(before == after))
        m_stack.push(new CFieldsCommand(*this, before, after));
}

void CDocumentHistory::ChangePath(const std::string& originalPath, const std::string& newPath)
{
    m_stack.push(new CChangePathCommand(*this, originalPath, newPath));
}
