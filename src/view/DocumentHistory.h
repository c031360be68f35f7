#pragma once

#include "framework/Document.h"
#include "doc/LumigroveDoc.h"
#include "model/PictureInfo.h"

#include <QObject>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The undo history of one document, kept with the document for as long as
// it lives and shared by all its windows. Every change the desktop makes to
// a document goes through here as one step that can be undone and redone;
// the document's own operations do the work both ways, so every view
// follows through the usual notifications.
//
// The modified flag follows the history: undoing back to the state last
// saved clears it, and a save marks that state.
class CDocumentHistory : public QObject, public CDocument::CAttachment
{
    Q_OBJECT

public:
    // The history of doc, made on first use.
    static CDocumentHistory& Of(CLumigroveDoc& doc);

    ~CDocumentHistory() override;

    QUndoStack& Stack() { return m_stack; }

    // --- the steps
    // Pictures inserted before `before`, in order (one step for one add or drop).
    void Insert(int before, const std::vector<std::string>& paths);
    // Whole records (captions and all) inserted before `before` as one
    // step, named by text: a paste.
    void Insert(int before, std::vector<std::unique_ptr<CPictureInfo>> records, const QString& text);
    // The pictures at these positions removed (ascending, no repeats); text
    // names the step when it is not a plain remove (a cut).
    void Remove(const std::vector<int>& rows, const QString& text = {});
    // Pictures moved one by one, each from .first to .second (one step).
    void Move(const std::vector<std::pair<int, int>>& moves, const QString& text);
    void Sort(bool bAscending);
    // Any other sort, as one step named by text: sort runs once and returns
    // the order it made (as CLumigroveDoc's sorts do); undo and redo put
    // the pictures back in the orders it left.
    using SortFunction = std::function<std::vector<int>(CLumigroveDoc&)>;
    void Sort(const QString& text, SortFunction sort);
    // A caption typed: follows on from the previous caption step of the
    // same picture until EndTyping.
    void SetCaption(int i, const std::string& caption);
    void EndTyping() { ++m_nTypingSession; }
    // Captions of several pictures set as one step named by text.
    struct CaptionChange
    {
        int index;
        std::string before;
        std::string after;
    };
    void SetCaptions(const QString& text, std::vector<CaptionChange> changes);
    // The page fields as the File Information dialog left them.
    void SetPageFields(const CLumigroveDoc::PageFields& before, const CLumigroveDoc::PageFields& after);
    void ChangePath(const std::string& originalPath, const std::string& newPath);

signals:
    // After a step was done, undone or redone: the rows it touched, for the
    // views to select (empty: none in particular).
    void StepApplied(const std::vector<int>& rows);

private:
    explicit CDocumentHistory(CLumigroveDoc& doc);
    friend class CHistoryCommand;

    CLumigroveDoc& m_doc;
    QUndoStack m_stack;
    int m_nTypingSession = 0;
    bool m_bFollowingStack = false;
};
