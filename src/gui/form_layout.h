// The main window's design, shared by the Linux and the Windows window so both show the same
// texts at the same places: caption, client size, and each control's place, text and hint.
#pragma once

#include <array>

namespace ruvelo::gui {

inline constexpr char kFormCaption[] = "Ruvelo Printing Service";
inline constexpr int kFormClientWidth = 1062;
inline constexpr int kFormClientHeight = 482;
inline constexpr int kPanelWidth = 424;

// Places in pixels at 96 DPI, relative to the control's container (memoLog: the form; the others:
// Panel1). A width or height of 0 means "as the text needs" (labels).
struct TControlSpec {
    const char* Name;
    int Left, Top, Width, Height;
    const char* Text;  // caption or "" (edits, lists)
    const char* Hint;  // tooltip or ""
};

inline constexpr TControlSpec kMemoLog{"memoLog",
                                       kPanelWidth,
                                       0,
                                       kFormClientWidth - kPanelWidth,
                                       kFormClientHeight,
                                       "",
                                       "Log da execução do sistema"};
inline constexpr TControlSpec kLabel2{"Label2", 16, 8, 0, 0, "Token", ""};
inline constexpr TControlSpec kEdtToken{
    "edtToken", 16, 30, 376, 23, "", "Token de autorização do cliente"};
inline constexpr TControlSpec kLabel1{"Label1", 16, 72, 0, 0, "URL", ""};
inline constexpr TControlSpec kCmbUrl{
    "cmbUrl", 16, 94, 376, 23, "", "Endereço da API a ser utilizada"};
inline constexpr TControlSpec kLabel3{"Label3", 16, 136, 0, 0, "Impressoras disponíveis", ""};
inline constexpr TControlSpec kLsbPrinter{
    "lsbPrinter", 16, 158, 376, 168, "", "Impressoras disponiveis conectadas a máquina"};
inline constexpr TControlSpec kBtnCopy{
    "btnCopy", 317, 336, 75, 25, "Copiar", "Copia o nome da impressora para o clipboard"};
inline constexpr TControlSpec kShape1{"Shape1", 12, 392, 385, 1, "", ""};
inline constexpr TControlSpec kBtnUpdate{"btnUpdate",
                                         16,
                                         408,
                                         379,
                                         25,
                                         "Atualizar Configurações",
                                         "Atualiza e salva as configurações de Token e URL"};

// Keyboard order inside the panel.
inline constexpr std::array<const char*, 5> kTabOrder{"edtToken", "cmbUrl", "lsbPrinter", "btnCopy",
                                                      "btnUpdate"};

// The tray icon's menu.
inline constexpr char kMenuOpen[] = "Abrir";
inline constexpr char kMenuQuit[] = "Sair";

// The hide timer's interval: a started service shows its window this long.
inline constexpr int kHideTimerMs = 1000;

}  // namespace ruvelo::gui
