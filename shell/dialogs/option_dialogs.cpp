/*
 * Lays out the general and colour option dialogs and carries values between their controls and the
 * options. Opening fills the controls through Value; the defaults link refills them through
 * Default and stores nothing; OK reads them back, calls Store for each row and ends the dialog. A
 * row index is the only key the base classes share with the derived templates, so the tables here
 * and the switches there must keep the same order. The general dialog opens the colour one through
 * RunColorDialog, and that one stores its colours on its own OK, so cancelling the general dialog
 * afterwards does not take them back.
 */
#include "shell/dialogs/option_dialogs.h"

#include "platform/win32/message_queue.h"

namespace NorvShell {
namespace {

// The link colours of the dialogs' "Установки по умолчанию".
constexpr COLORREF kLink = RGB(0, 0, 204), kLinkHover = RGB(204, 0, 0);

RECT units(int x, int y, int w, int h) {
    return DialogWindow::UnitsRect(x, y, w, h);
}

// Creates the hyperlink over the (hidden) placeholder's place.
HWND link_over(HWND dialog, HWND placeholder, int id) {
    // The placeholder only lends its place: its rectangle is taken in the dialog's client
    // coordinates, and the link gets an id of its own.
    RECT r = ChildRect(placeholder);
    ShowWindow(placeholder, SW_HIDE);
    return CreateDialogLink(dialog, id, u"Установки по умолчанию", u"", r, kLink, kLinkHover);
}

}  // namespace

// ---- the general dialog ----

const std::array<std::pair<int, bool>, 13>& GeneralOptionsDialogBase::Rows() {
    // The position in this table is the row number handed to Value, Default and Store, so a row
    // added or moved here needs the same change in RuntimeOptionsDialog::value. True marks a
    // control that says the opposite of its option. Each radio pair takes two rows on one option,
    // the second inverted.
    static const std::array<std::pair<int, bool>, 13> rows = {{
        {kIdcSmoothPan, true},
        {kIdcAntiAliasing, true},
        {kIdcSmoothPosChange, true},
        {kIdcWheelInv, false},
        {kIdcMinimizeToTray, false},
        {kIdcTipOfTheDay, false},
        {kIdcDirectoryLeft, false},
        {kIdcDirectoryRight, true},
        {kIdcAnimation, true},
        {kIdcZoomFromCenter, false},
        {kIdcZoomFromCorner, true},
        {kIdcNavigationPanels, false},
        {kIdcToolPanels, false},
    }};
    return rows;
}

SIZE GeneralOptionsDialogBase::InitialSize() const {
    // The width is the 248 units of the wide frames plus 7 at each side: 7 + 248 + 7 = 262.
    return SIZE{UnitsX(262), UnitsY(232)};
}

bool GeneralOptionsDialogBase::OnInitDialog() {
    HWND d = GetHwnd();
    // Resource 320.  Controls inside a frame come before the frame.
    CreateDialogCheckBox(d, kIdcSmoothPan, u"Не отрисовывать карту при сдвиге",
                         units(14, 18, 236, 10));
    CreateDialogCheckBox(d, kIdcAntiAliasing, u"Не сглаживать объекты карты",
                         units(14, 30, 236, 10));
    CreateDialogCheckBox(d, kIdcSmoothPosChange, u"Отключить \"перелет\" при смене объекта карты",
                         units(14, 42, 236, 10));
    CreateDialogCheckBox(d, kIdcAnimation, u"Не отображать эффекты анимации",
                         units(14, 54, 236, 10));
    CreateDialogGroupBox(d, 0, u"Снижение нагрузки на процессор", units(7, 7, 248, 62));
    CreateDialogCheckBox(d, kIdcWheelInv, u"Инвертировать колесо мыши", units(7, 74, 248, 10));
    CreateDialogCheckBox(d, kIdcMinimizeToTray, u"Сворачивать в область уведомлений",
                         units(7, 86, 248, 10));
    // Created hidden but still a row of the table: Show fills it and OK reads it back, so the
    // option keeps its value unless the defaults link has reset it.
    CreateDialogCheckBox(d, kIdcTipOfTheDay, u"Показывать совет дня при запуске",
                         units(7, 98, 248, 10), false);
    CreateDialogRadioButton(d, kIdcDirectoryLeft, u"слева", units(14, 112, 50, 10), true);
    CreateDialogRadioButton(d, kIdcDirectoryRight, u"справа", units(66, 112, 50, 10), false);
    CreateDialogGroupBox(d, 0, u"Открывать справочник", units(7, 100, 120, 28));
    // The group flag also ends the directory pair above; without it a click here would uncheck
    // those two buttons.
    CreateDialogRadioButton(d, kIdcZoomFromCenter, u"от центра", units(140, 112, 50, 10), true);
    CreateDialogRadioButton(d, kIdcZoomFromCorner, u"от угла", units(196, 112, 50, 10), false);
    CreateDialogGroupBox(d, 0, u"Выставлять рамку масштаба", units(133, 100, 122, 28));
    CreateDialogCheckBox(d, kIdcNavigationPanels, u"навигации по карте", units(14, 146, 110, 10));
    CreateDialogCheckBox(d, kIdcToolPanels, u"инструментов карты", units(130, 146, 110, 10));
    CreateDialogGroupBox(d, 0, u"Показывать панели над картой", units(7, 134, 248, 28));
    CreateDialogButton(d, kIdcChangeColors, u"Изменить цвета объектов...", units(7, 170, 120, 14),
                       false);
    HWND placeholder =
        CreateDialogLabel(d, kIdcLinkPlaceholder, u"Link will be here", units(7, 192, 120, 10));
    link_over(d, placeholder, kIdcDefaultsLink);
    CreateDialogButton(d, IDOK, u"OK", units(151, 212, 50, 14), true);
    CreateDialogButton(d, IDCANCEL, u"Отмена", units(205, 212, 50, 14), false);
    // Comes after all the controls are made, because Show finds them by id.
    Show(false);
    CenterOverOwner();
    return true;
}

void GeneralOptionsDialogBase::Show(bool defaults) {
    const auto& rows = Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        bool v = defaults ? Default(i) : Value(i);
        // With SmoothPan on, row 0 turns true into false and its "do not" box stays unchecked.
        // With DirectoryLeft off, row 6 unchecks the left button and row 7 checks the right one,
        // so a pair always shows exactly one choice.
        if (rows[i].second) v = !v;
        SendMessageW(GetDlgItem(GetHwnd(), rows[i].first), BM_SETCHECK,
                     v ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

LRESULT GeneralOptionsDialogBase::OnMessage(UINT message, WPARAM wparam, LPARAM lparam,
                                            bool& handled) {
    if (message == WM_COMMAND && LOWORD(static_cast<DWORD>(wparam)) == kIdcChangeColors) {
        // Set for every notification of this button, so those other than a click end here too and
        // do not reach the base class.
        handled = true;
        // The colour button answers its clicks only.
        if (HIWORD(static_cast<DWORD>(wparam)) == BN_CLICKED) RunColorDialog();
        return 0;
    }
    return DialogWindow::OnMessage(message, wparam, lparam, handled);
}

void GeneralOptionsDialogBase::OnCommand(int id) {
    switch (id) {
        case kIdcDefaultsLink:
            Show(true);  // nothing stored yet
            break;
        case IDOK: {
            const auto& rows = Rows();
            // All rows are read before the first Store, so whatever setting an option triggers
            // cannot alter the values still to be read.
            std::vector<bool> values;
            for (const auto& [control, inverted] : rows) {
                bool checked =
                    SendMessageW(GetDlgItem(GetHwnd(), control), BM_GETCHECK, 0, 0) == BST_CHECKED;
                // Undoes the inversion made in Show: an unchecked row 0 gives true again.
                values.push_back(inverted ? !checked : checked);
            }
            // In table order; a radio pair sets its option twice alike.
            for (std::size_t i = 0; i < rows.size(); ++i) Store(i, values[i]);
            EndDialog(IDOK);
            break;
        }
        case IDCANCEL:
            // Nothing has been stored up to here, so defaults shown by the link are dropped as
            // well.
            EndDialog(IDCANCEL);
            break;
        default:
            break;
    }
}

// ---- the colour dialog ----

const std::array<int, 3>& ColorOptionsDialogBase::Pickers() {
    // Same order as the labels in OnInitDialog and the cases of ColorOptionsDialog::value.
    static const std::array<int, 3> pickers = {kIdcColorSelectionDefault, kIdcColorIdentify,
                                               kIdcColorSelectionTransport};
    return pickers;
}

SIZE ColorOptionsDialogBase::InitialSize() const {
    return SIZE{UnitsX(212), UnitsY(132)};
}

bool ColorOptionsDialogBase::OnInitDialog() {
    HWND d = GetHwnd();
    // Resource 332: the pickers over their hidden placeholders.
    CreateDialogWarningIcon(d, kIdcColorWarningIcon, units(7, 7, 20, 20));
    CreateDialogLabel(d, 0,
                      u"Не рекомендуется изменять стандартные цвета объектов без необходимости.",
                      units(34, 7, 171, 20));
    const char16_t* labels[3] = {u"Найденный объект", u"Выделенный объект", u"Найденный маршрут"};
    const int placeholders[3] = {1055, 1056, 1057};
    for (std::size_t i = 0; i < 3; ++i) {
        // Rows start at 36, 54 and 72 units. The label sits 2 units lower to centre its 10 units
        // on the picker's 14.
        int y = 36 + static_cast<int>(i) * 18;
        CreateDialogLabel(d, 0, labels[i], units(7, y + 2, 90, 10));
        HWND place = CreateDialogLabel(d, placeholders[i], u"", units(100, y, 60, 14));
        RECT r = ChildRect(place);
        ShowWindow(place, SW_HIDE);
        CreateColorPicker(d, Pickers()[i], r, Value(i));
    }
    // This id equals kIdcAnimation of the general dialog without clashing, since GetDlgItem looks
    // only among the children of the window it is given.
    HWND placeholder = CreateDialogLabel(d, 1049, u"место для ссылки", units(7, 94, 120, 10));
    link_over(d, placeholder, kIdcColorDefaultsLink);
    CreateDialogButton(d, IDOK, u"OK", units(101, 112, 50, 14), true);
    CreateDialogButton(d, IDCANCEL, u"Отмена", units(155, 112, 50, 14), false);
    CenterOverOwner();
    return true;
}

void ColorOptionsDialogBase::OnCommand(int id) {
    switch (id) {
        case kIdcColorDefaultsLink:
            for (std::size_t i = 0; i < 3; ++i)
                SendMessageW(GetDlgItem(GetHwnd(), Pickers()[i]), CPM_SETCOLOR, Default(i), 0);
            break;
        case IDOK: {
            // Read in full before storing, as in the general dialog.
            COLORREF c[3];
            for (std::size_t i = 0; i < 3; ++i)
                c[i] = static_cast<COLORREF>(
                    SendMessageW(GetDlgItem(GetHwnd(), Pickers()[i]), CPM_GETCOLOR, 0, 0));
            for (std::size_t i = 0; i < 3; ++i) Store(i, c[i]);
            EndDialog(IDOK);
            break;
        }
        case IDCANCEL:
            EndDialog(IDCANCEL);
            break;
        default:
            break;
    }
}

}  // namespace NorvShell
