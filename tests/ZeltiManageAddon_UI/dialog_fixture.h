#pragma once

// For the dialog tests: a private registry, the diagnostics lines of
// module 85 caught in a private file, documents and registry values made
// in one line each.

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "Common/ZeltGwySrv/ZeltGateWay/base/doc_description.h"
#include "ConvUtils/CConvRegKey.h"
#include "ZeltiManageAddon_UI/dialog_ids.h"
#include "ZeltiManageAddon_UI/dialog_settings.h"
#include "tests/support/temp_registry.h"
#include "tests/support/read_lines.h"
#include "tests/support/temp_folder.h"

inline constexpr char16_t test_subkey[] = u"iManage";

// One row of a dialog's control table: identifier, class and shown text.
struct expected_control {
    int id;
    const char* type;
    const char* text;
};

// One diagnostics line taken apart.
struct diag_line {
    std::string file;
    std::string message;
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("VEXAL_LOG", "85", 1);
        ::setenv("VEXAL_LOG_FILE", log_path().c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("VEXAL_LOG");
        ::unsetenv("VEXAL_LOG_FILE");
    }

    std::string log_path() const { return logs_.path() + "/diag.log"; }

    // The lines written so far ("time [LEVEL] 85 file:line message").
    std::vector<diag_line> diag_lines() const {
        std::vector<diag_line> lines;
        for (const std::string& line : read_lines(log_path())) {
            const size_t module = line.find("] 85 ");
            if (module == std::string::npos)
                continue;
            const size_t place = module + 5;
            const size_t message = line.find(' ', place);
            const std::string file_and_line = line.substr(place, message - place);
            lines.push_back({file_and_line.substr(0, file_and_line.rfind(':')), line.substr(message + 1)});
        }
        return lines;
    }

    std::vector<std::string> diag_messages() const {
        std::vector<std::string> messages;
        for (const diag_line& line : diag_lines())
            messages.push_back(line.message);
        return messages;
    }

    static void store(const char16_t* name, uint32_t number) { write_setting(test_subkey, name, number); }

    // Stores `number` as a REG_DWORD, or removes the value when there is none.
    static void store_or_remove(const char16_t* name, std::optional<uint32_t> number) {
        std::optional<platform::registry_value> data;
        if (number)
            data = platform::dword_value(*number);
        temp_registry::store(HKEY_CURRENT_USER, settings_key(test_subkey), name, data);
    }

    // The stored number, or none when the value does not exist.
    static std::optional<uint32_t> stored(const char16_t* name) {
        uint32_t number = 0;
        const CConvRegKey key(HKEY_CURRENT_USER, settings_key(test_subkey).c_str(), name, 0);
        if (key.ReadDWORD(number) != reg_error_success)
            return std::nullopt;
        return number;
    }

    static std::shared_ptr<doc_description> document(const char16_t* name, const char16_t* number = u"1000",
                                                     const char16_t* version = u"1") {
        auto described =
            std::make_shared<doc_description>(u"{\"customer\":\"\",\"id\":\"DB!1000.1\",\"library\":\"DB\"}");
        described->name = name;
        described->doc_number = number;
        described->version = version;
        return described;
    }

    static void click(const QWidget& dialog, int id) {
        auto* button = dialog_control<QAbstractButton>(dialog, id);
        ASSERT_NE(button, nullptr) << "no button " << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Checks each control's class and text; the ones that take focus are
    // added to `focusable` in table order. Call under ASSERT_NO_FATAL_FAILURE.
    static void check_controls(const QWidget& dialog, std::span<const expected_control> controls,
                               std::vector<QWidget*>& focusable) {
        for (const auto& c : controls) {
            SCOPED_TRACE(c.id);
            QWidget* control = dialog_control<QWidget>(dialog, c.id);
            ASSERT_NE(control, nullptr);
            EXPECT_STREQ(control->metaObject()->className(), c.type);
            QString text;
            if (auto* label = qobject_cast<QLabel*>(control))
                text = label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(control))
                text = button->text();
            else if (auto* group = qobject_cast<QGroupBox*>(control))
                text = group->title();
            EXPECT_EQ(text.toStdString(), c.text);
            if (control->focusPolicy() != Qt::NoFocus)
                focusable.push_back(control);
        }
    }

    // `controls` in the order the focus chain visits them, from the first.
    static std::vector<QWidget*> tab_order(const QWidget& dialog, const std::vector<QWidget*>& controls) {
        std::vector<QWidget*> visited;
        QWidget* widget = controls.front();
        do {
            if (std::find(controls.begin(), controls.end(), widget) != controls.end())
                visited.push_back(widget);
            widget = widget->nextInFocusChain();
        } while (widget != controls.front() && widget != &dialog);
        return visited;
    }

    // DoModal with `act` run once the modal loop turns. A dialog that `act`
    // failed to end is ended after 10 s and the test fails, rather than hang.
    template <typename Dialog, typename Action>
    static int run_modal(Dialog& dialog, Action act) {
        bool hung = false;
        QTimer::singleShot(0, &dialog, [&] {
            dialog.activateWindow();  // key shortcuts go to the active window only
            (void)QTest::qWaitForWindowActive(&dialog);
            act(dialog);
        });
        QTimer::singleShot(10'000, &dialog, [&] {
            hung = true;
            dialog.done(QDialog::Rejected);
        });
        const int result = dialog.DoModal();
        EXPECT_FALSE(hung) << "the dialog did not end";
        return result;
    }

    static bool checked(const QWidget& dialog, int id) {
        auto* button = dialog_control<QAbstractButton>(dialog, id);
        return button && button->isChecked();
    }

private:
    temp_registry registry_;
    temp_folder logs_{"ui-diag"};
};
