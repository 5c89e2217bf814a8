// Keeps the ui library non-empty while no window exists yet.
namespace kst::ui { int AnchorSymbol() { return 0; } }
