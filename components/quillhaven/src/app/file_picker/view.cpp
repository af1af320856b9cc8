/*
 * Draws the picker as a modal popup and reports each frame whether it is still open, chosen or
 * cancelled. draw_picker lays out the path row, the entry table, the file name field and the
 * buttons, and passes input on to the model. OK, Enter and double clicks meet in try_choose, which
 * settles the path row, asks the model for its choice and raises the replace question when needed.
 * The chosen path is left in the view for the caller to take.
 */
#include "../menus/widgets.hpp"
#include "krev_core/utf8.hpp"
#include "quillhaven/app/file_picker/file_picker.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <cfloat>

namespace quillhaven::app::file_picker {
namespace {

using menus::detail::labelled;
using menus::detail::report_last_item;

// A one-line field over `text`; true when Enter was pressed in it.
bool text_field(const char* id, std::string& text) {
  // A tiny negative width makes the field reach to the right edge of the window.
  ImGui::SetNextItemWidth(-FLT_MIN);
  const bool entered = ImGui::InputText(id, &text, ImGuiInputTextFlags_EnterReturnsTrue);
  return entered;
}

// A title given by the asker wins over the mode's default. The result may point into `options`,
// which must outlive it.
std::string_view title_of(const PickOptions& options) {
  if (!options.title.empty()) return options.title;
  switch (options.mode) {
    case PickMode::OpenFile: return quillhaven_i18n::text("ui.file_picker.title_open");
    case PickMode::SaveFile: return quillhaven_i18n::text("ui.file_picker.title_save");
    case PickMode::Folder: return quillhaven_i18n::text("ui.file_picker.title_folder");
  }
  return {};
}

std::string_view ok_label(PickMode mode) {
  switch (mode) {
    case PickMode::OpenFile: return quillhaven_i18n::text("ui.file_picker.open");
    case PickMode::SaveFile: return quillhaven_i18n::text("ui.file_picker.save");
    case PickMode::Folder: return quillhaven_i18n::text("ui.file_picker.select_folder");
  }
  return {};
}

std::string_view kind_of(const PickerEntry& entry) {
  if (entry.is_folder)
    return quillhaven_i18n::text(entry.is_link ? "ui.file_picker.kind_folder_link" : "ui.file_picker.kind_folder");
  return quillhaven_i18n::text(entry.is_link ? "ui.file_picker.kind_link" : "ui.file_picker.kind_file");
}

// A filter named "Text" with txt and md gives "Text (*.txt, *.md)". Folder mode gives an empty
// string, which tells the caller to draw no filter line.
std::string filter_text(const PickOptions& options) {
  if (options.mode == PickMode::Folder) return {};
  if (options.extensions.empty()) return std::string(quillhaven_i18n::text("ui.file_picker.all_files"));
  std::string text = options.filter_name.empty() ? std::string() : options.filter_name + " ";
  text += "(";
  for (std::size_t i = 0; i < options.extensions.size(); ++i) {
    if (i > 0) text += ", ";
    text += "*." + options.extensions[i];
  }
  return text + ")";
}

void show_problem(std::string_view text) {
  if (text.empty()) return;
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.95F, 0.45F, 0.45F, 1.0F));
  // A wrap position of 0 wraps at the window's right edge, so a long message does not run out of
  // view.
  ImGui::PushTextWrapPos(0.0F);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

std::string shown_folder(const PickerModel& model) { return krev_core::utf8_lossy(model.folder().native()); }

// OK, or a double click on a file: a choice that replaces a file asks first. The path row counts as it
// reads, Enter pressed or not: a folder typed there is where the choice is made.
bool try_choose(PickerView& view) {
  // An untouched row must skip go_to_typed, as entering the folder again would drop the selection
  // about to be chosen.
  if (view.typed_path != shown_folder(view.model)) {
    if (!view.model.go_to_typed(view.typed_path)) {
      view.problem.clear();  // the row's own reason shows under it
      return false;
    }
    view.typed_path = shown_folder(view.model);
  }
  auto choice = view.model.choice();
  if (!choice) {
    view.problem = std::move(choice.error());
    return false;
  }
  view.problem.clear();
  // The first call for an existing target only raises the question and leaves the popup open; a
  // call made while the question stands goes through.
  if (choice->replaces_existing && !view.confirm_replace) {
    view.confirm_replace = true;
    return false;
  }
  view.chosen = std::move(choice->path);
  return true;
}

// The replace question's line above its buttons.
float question_height() { return ImGui::GetTextLineHeightWithSpacing(); }

// Draws the table and gathers clicks, then applies them to the model. `chosen` is written only
// when a file was double-clicked, so a choice made earlier in the frame is kept otherwise.
void entry_rows(PickerView& view, bool& chosen) {
  PickerModel& model = view.model;
  const auto& entries = model.entries();
  // Height kept free for what follows the table: 3.3 rows when saving, which has the file name
  // field as well, or else 2.3, plus a line for the question.
  const float below = ImGui::GetFrameHeightWithSpacing() * (model.options().mode == PickMode::SaveFile ? 3.3F : 2.3F) +
                      (view.confirm_replace ? question_height() : 0.0F);
  // The list is opaque: under a popup's slightly translucent background the window behind would show through.
  ImVec4 background = ImGui::GetStyleColorVec4(ImGuiCol_PopupBg);
  background.w = 1.0F;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, background);
  const bool listed = ImGui::BeginTable(
      "entries", 2,
      ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuter | ImGuiTableFlags_Resizable,
      ImVec2(0.0F, ImGui::GetContentRegionAvail().y - below));
  // BeginTable has already used the colour, and popping it before the early return keeps the style
  // stack balanced.
  ImGui::PopStyleColor();
  if (!listed) return;
  // Freezes the header row so that it stays visible while the entries scroll.
  ImGui::TableSetupScrollFreeze(0, 1);
  ImGui::TableSetupColumn(labelled(quillhaven_i18n::text("ui.file_picker.name"), "name").c_str(),
                          ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn(labelled(quillhaven_i18n::text("ui.file_picker.kind"), "kind").c_str(),
                          ImGuiTableColumnFlags_WidthFixed, ImGui::GetFontSize() * 8.0F);
  ImGui::TableHeadersRow();
  std::optional<std::size_t> clicked;
  std::optional<std::size_t> activated;
  ImGuiListClipper clipper;
  // The clipper submits just the rows in view, so a folder with thousands of entries stays cheap
  // to draw.
  clipper.Begin(static_cast<int>(entries.size()));
  while (clipper.Step()) {
    for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
      const auto index = static_cast<std::size_t>(row);
      const PickerEntry& entry = entries[index];
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      // Every row uses the same "##row" label, so the row number is what keeps their ids apart.
      ImGui::PushID(row);
      // The name is outside text: drawn as text beside an empty selectable, never part of an id.
      if (ImGui::Selectable("##row", model.selected() == index,
                            ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick)) {
        clicked = index;
        // The second click of a double click sets both values; activation is tested first below
        // and wins.
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) activated = index;
      }
      report_last_item("row_" + std::to_string(row));
      ImGui::SameLine(0.0F, 0.0F);
      if (entry.is_folder) {
        const std::string shown = entry.name + "/";
        ImGui::TextUnformatted(shown.c_str());
      } else {
        ImGui::TextUnformatted(entry.name.c_str());
      }
      ImGui::TableNextColumn();
      const auto kind = kind_of(entry);
      // The precision bounds the print, as a string_view need not end in a null byte.
      ImGui::TextDisabled("%.*s", static_cast<int>(kind.size()), kind.data());
      ImGui::PopID();
    }
  }
  ImGui::EndTable();
  // Acted on after the table, as entering a folder replaces the rows.
  // A row belongs to the folder listed, so using one puts that folder back into the path row.
  if (activated) {
    const bool file = model.activate(*activated);
    // Must come before try_choose: a differing path row would be taken as a folder to enter, and
    // the selection just made would be lost.
    view.typed_path = shown_folder(model);
    if (file) chosen = try_choose(view);
  } else if (clicked) {
    model.select(*clicked);
    view.typed_path = shown_folder(model);
    // Another row may mean another target, so a question raised for the earlier one is withdrawn.
    view.confirm_replace = false;
  }
}

}  // namespace

// Call it once per frame while the question is open. The popup is opened on the first call only,
// and the same title string must then reach OpenPopup, FindWindowByName and BeginPopupModal, since
// it identifies the window.
PickerOutcome draw_picker(PickerView& view) {
  PickerModel& model = view.model;
  const std::string title = labelled(title_of(model.options()), "file_picker");
  if (!view.popup_opened) {
    ImGui::OpenPopup(title.c_str());
    view.popup_opened = true;
    view.typed_path = shown_folder(model);
  }
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // Position and size are set only as the popup appears, so the user can move and resize it
  // afterwards.
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5F, 0.5F));
  ImGui::SetNextWindowSize(
      ImVec2(std::min(720.0F, viewport->WorkSize.x * 0.9F), std::min(480.0F, viewport->WorkSize.y * 0.9F)),
      ImGuiCond_Appearing);
  // The replace question takes a line more: the window grows by it (and shrinks back after), so the list keeps
  // its height and the buttons stay in view.
  if (view.confirm_replace != view.question_room) {
    if (const ImGuiWindow* window = ImGui::FindWindowByName(title.c_str())) {
      const float change = view.confirm_replace ? question_height() : -question_height();
      ImGui::SetNextWindowSize(ImVec2(window->Size.x, window->Size.y + change));
    }
    view.question_room = view.confirm_replace;
  }
  ImGui::SetNextWindowSizeConstraints(ImVec2(320.0F, 240.0F), ImVec2(FLT_MAX, FLT_MAX));
  bool keep_open = true;
  if (!ImGui::BeginPopupModal(title.c_str(), &keep_open, ImGuiWindowFlags_NoSavedSettings)) {
    // False means the popup is no longer open, which counts as a cancel. EndPopup must not be
    // called in this case.
    return PickerOutcome::Cancelled;
  }
  bool chosen = false;
  // The title bar's close button clears keep_open.
  bool cancelled = !keep_open;

  if (ImGui::Button(labelled(quillhaven_i18n::text("ui.file_picker.up"), "up").c_str())) {
    model.go_up();
    view.typed_path = shown_folder(model);
  }
  report_last_item("up");
  ImGui::SameLine();
  if (text_field("##path", view.typed_path)) {
    // Enter on a typed file chooses it at once. A typed folder is merely entered, which leaves
    // nothing selected.
    if (model.go_to_typed(view.typed_path) && model.options().mode == PickMode::OpenFile && model.selected()) {
      chosen = try_choose(view);
    }
    // After an error the typed text stays in the row, so it can be corrected.
    if (model.error().empty()) view.typed_path = shown_folder(model);
  }
  report_last_item("path");
  show_problem(model.error());

  entry_rows(view, chosen);

  if (model.options().mode == PickMode::SaveFile) {
    const auto label = quillhaven_i18n::text("ui.file_picker.file_name");
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label.data(), label.data() + label.size());
    ImGui::SameLine();
    if (text_field("##file_name", model.file_name)) chosen = try_choose(view);
    report_last_item("file_name");
  }
  const std::string filter = filter_text(model.options());
  if (!filter.empty()) {
    // Printed through "%s" so that a percent sign in the filter name is not read as a format.
    ImGui::TextDisabled("%s", filter.c_str());
    ImGui::SameLine();
  }
  // The checkbox edits a copy, so that set_show_hidden can still compare the new value with the
  // old one and refresh.
  bool hidden = model.show_hidden();
  if (ImGui::Checkbox(labelled(quillhaven_i18n::text("ui.file_picker.show_hidden"), "show_hidden").c_str(), &hidden)) {
    model.set_show_hidden(hidden);
  }
  report_last_item("show_hidden");

  if (view.confirm_replace) {
    // The choice is worked out anew each frame, so the question names the current target; if there
    // is no valid choice any more, the question is dropped.
    if (auto choice = model.choice()) {
      const auto name = krev_core::utf8_lossy(choice->path.filename().native());
      const auto question = quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.file_picker.replace_question"),
                                                               {{"name", name}});
      ImGui::TextUnformatted(question.c_str());
      if (ImGui::Button(labelled(quillhaven_i18n::text("ui.file_picker.replace"), "replace").c_str())) {
        view.chosen = std::move(choice->path);
        chosen = true;
      }
      report_last_item("replace");
      ImGui::SameLine();
      // Saying no takes back the question alone; the picker stays open with its folder and file
      // name.
      if (ImGui::Button(labelled(quillhaven_i18n::text("ui.buttons.no"), "keep").c_str())) view.confirm_replace = false;
      report_last_item("keep");
    } else {
      view.confirm_replace = false;
    }
  } else {
    show_problem(view.problem);
    if (ImGui::Button(labelled(ok_label(model.options().mode), "ok").c_str())) chosen = try_choose(view);
    report_last_item("ok");
    ImGui::SameLine();
    if (ImGui::Button(labelled(quillhaven_i18n::text("ui.buttons.cancel"), "cancel").c_str())) cancelled = true;
    report_last_item("cancel");
  }
  // Escape is ignored while an item is active, so pressing it in a text field being edited does
  // not close the picker.
  if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) && !ImGui::IsAnyItemActive()) {
    cancelled = true;
  }
  // CloseCurrentPopup works on the popup being drawn, so it has to come before EndPopup.
  if (chosen || cancelled) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  // A choice wins if the same frame also brought a cancel.
  if (chosen) return PickerOutcome::Chosen;
  return cancelled ? PickerOutcome::Cancelled : PickerOutcome::Open;
}

}  // namespace quillhaven::app::file_picker
