// The how-to-save question of the create-PDF task.
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/create_pdf_task.h"

#include <QString>

#include <iterator>

#include "Common/ZeltGwySrv/ZeltGateWay/tasks/run_progress.h"
#include "ZeltiManageAddon_UI/HowToSaveDlg.h"
#include "ZeltiManageAddon_UI/dialog_ids.h"
#include "ZeltiManageAddon_UI/string_table.h"

namespace {

// `format` with its "%s" replaced by `first`, then `second` ("%%" is one
// '%'), as the string resource is written for the C formatting functions.
QString format_two(const QString& format, const QString& first, const QString& second) {
    const QString arguments[] = {first, second};
    QString text;
    size_t next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size()) {
            if (format[i + 1] == u's') {
                if (next < std::size(arguments))
                    text += arguments[next++];
                ++i;
                continue;
            }
            if (format[i + 1] == u'%') {
                text += u'%';
                ++i;
                continue;
            }
        }
        text += format[i];
    }
    return text;
}

}  // namespace

save_mode create_pdf_task::how_to_save(const doc_description& document) {
    const QString question = format_two(load_string(string_how_to_save_question),
                                        QString::fromStdU16String(document.name + u"." + document.extension),
                                        QString::fromStdU16String(document.name + u".pdf"));
    // Above the progress window, as every dialog of the run.
    HowToSaveDlg dialog(u"iManage", question.toStdU16String(), true, 0, progress_.window());
    if (dialog.DoModal() != IDOK)
        return {};
    return save_mode_for(dialog.get_save_choice(), dialog.get_relate_to_original());
}
