/*
 * Turns an AT-SPI role and a few state traits into an AX role name, and a role alone into a
 * subrole name. ax_role_name goes from the most specific source to the vaguest: the FIXED table,
 * then the two roles whose name hangs on a trait, then whatever takes text, then plain containers.
 * The first match wins, so the order of the steps is part of the result.
 */
#include "platform/linux/atspi_roles.hpp"

#include <atspi/atspi.h>

#include <array>
#include <utility>

namespace platform::linux_impl {

namespace {

struct RoleName {
  AtspiRole role;
  // Must not be null, since ax_role_name builds a std::string from it. FIXED spells out its size,
  // and a size larger than its list of entries would fill the rest with null names.
  const char* name;
};

// Roles whose name does not depend on the element's state.
constexpr std::array<RoleName, 43> FIXED = {{
    {ATSPI_ROLE_ENTRY, "AXTextField"},
    {ATSPI_ROLE_PASSWORD_TEXT, "AXTextField"},
    {ATSPI_ROLE_SPIN_BUTTON, "AXTextField"},
    {ATSPI_ROLE_TERMINAL, "AXTextArea"},
    {ATSPI_ROLE_PUSH_BUTTON, "AXButton"},
    {ATSPI_ROLE_TOGGLE_BUTTON, "AXButton"},
    {ATSPI_ROLE_PUSH_BUTTON_MENU, "AXMenuButton"},
    {ATSPI_ROLE_CHECK_BOX, "AXCheckBox"},
    {ATSPI_ROLE_RADIO_BUTTON, "AXRadioButton"},
    {ATSPI_ROLE_PAGE_TAB, "AXRadioButton"},
    {ATSPI_ROLE_IMAGE, "AXImage"},
    {ATSPI_ROLE_ICON, "AXImage"},
    {ATSPI_ROLE_APPLICATION, "AXApplication"},
    {ATSPI_ROLE_FRAME, "AXWindow"},
    {ATSPI_ROLE_WINDOW, "AXWindow"},
    {ATSPI_ROLE_DIALOG, "AXWindow"},
    {ATSPI_ROLE_ALERT, "AXWindow"},
    {ATSPI_ROLE_FILE_CHOOSER, "AXWindow"},
    {ATSPI_ROLE_DOCUMENT_WEB, "AXWebArea"},
    {ATSPI_ROLE_LABEL, "AXStaticText"},
    {ATSPI_ROLE_STATIC, "AXStaticText"},
    {ATSPI_ROLE_LINK, "AXLink"},
    {ATSPI_ROLE_LIST, "AXList"},
    {ATSPI_ROLE_LIST_BOX, "AXList"},
    {ATSPI_ROLE_MENU_BAR, "AXMenuBar"},
    {ATSPI_ROLE_MENU, "AXMenu"},
    {ATSPI_ROLE_POPUP_MENU, "AXMenu"},
    {ATSPI_ROLE_MENU_ITEM, "AXMenuItem"},
    {ATSPI_ROLE_CHECK_MENU_ITEM, "AXMenuItem"},
    {ATSPI_ROLE_RADIO_MENU_ITEM, "AXMenuItem"},
    {ATSPI_ROLE_SLIDER, "AXSlider"},
    {ATSPI_ROLE_SCROLL_BAR, "AXScrollBar"},
    {ATSPI_ROLE_PROGRESS_BAR, "AXProgressIndicator"},
    {ATSPI_ROLE_TABLE, "AXTable"},
    {ATSPI_ROLE_TREE_TABLE, "AXOutline"},
    {ATSPI_ROLE_TREE, "AXOutline"},
    {ATSPI_ROLE_TABLE_ROW, "AXRow"},
    {ATSPI_ROLE_TABLE_CELL, "AXCell"},
    {ATSPI_ROLE_PAGE_TAB_LIST, "AXTabGroup"},
    {ATSPI_ROLE_TOOL_BAR, "AXToolbar"},
    {ATSPI_ROLE_SPLIT_PANE, "AXSplitGroup"},
    {ATSPI_ROLE_SCROLL_PANE, "AXScrollArea"},
    {ATSPI_ROLE_VIEWPORT, "AXScrollArea"},
}};

}  // namespace

std::string ax_role_name(int role, const AtspiTraits& traits) {
  for (const auto& [fixed, name] : FIXED) {
    if (fixed == role) return name;
  }
  switch (role) {
    case ATSPI_ROLE_TEXT:
      // Decided without asking for editable, so read-only text is named as a field or an area too.
      return traits.single_line ? "AXTextField" : "AXTextArea";
    // Only an editable combo box takes typing; the other kind is a pop-up button.
    case ATSPI_ROLE_COMBO_BOX:
      return traits.editable ? "AXComboBox" : "AXPopUpButton";
    default:
      break;
  }
  // Editors expose their editing area under many roles (document text, paragraph,
  // section …); what counts is that it takes text.
  if (traits.editable && traits.has_text) return traits.single_line ? "AXTextField" : "AXTextArea";
  switch (role) {
    // Reached only by elements that are not editable text: a paragraph with editable and has_text
    // but not single_line has already become AXTextArea, while one without editable ends here as
    // AXGroup.
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_GROUPING:
    case ATSPI_ROLE_FORM:
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_DOCUMENT_FRAME:
      return "AXGroup";
    default:
      return "AXUnknown";
  }
}

// ax_role_name gives a password box the same AXTextField as a plain entry; only this subrole tells
// the two apart.
std::string ax_subrole_name(int role) { return role == ATSPI_ROLE_PASSWORD_TEXT ? "AXSecureTextField" : ""; }

}  // namespace platform::linux_impl
