/*
 * Boils a run's diagnostics down to one status in a single pass, where the first error met decides
 * at once.
 */
#include "site/PublishResult.h"

PublishStatus StatusOf(const std::vector<Diagnostic>& diagnostics)
{
    // What an empty list gives.
    PublishStatus status = PublishStatus::ok;
    for (const Diagnostic& d : diagnostics) {
        switch (d.kind) {
        case DiagnosticKind::incomplete:
            return PublishStatus::incomplete;
        case DiagnosticKind::conflict:
            return PublishStatus::refused;
        case DiagnosticKind::fileError:
            return PublishStatus::fileError;
        case DiagnosticKind::missingInput:
        case DiagnosticKind::missingThumbnail:
        case DiagnosticKind::noCommonFolder:
        case DiagnosticKind::thumbnailClash:
        case DiagnosticKind::pictureFailed:
        case DiagnosticKind::unreadablePicture:
            // Not returned yet, since an error may still follow: missingInput and then conflict
            // gives refused, not warnings.
            status = PublishStatus::warnings;
            break;
        }
    }
    return status;
}
