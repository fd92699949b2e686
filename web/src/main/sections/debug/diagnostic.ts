/** Which rule decides a keyboard diagnostic's verdict; the first that holds wins. */
export function diagnosticVerdict(report: { secure_input_enabled: boolean; key_down: number; flags_changed: number; mouse: number }): "blocked" | "suspicious" | "noEvents" | "ok" {
  if (report.secure_input_enabled && report.key_down === 0) {
    return "blocked";
  }
  if (!report.secure_input_enabled && report.key_down === 0 && report.flags_changed > 0) {
    return "suspicious";
  }
  if (report.key_down === 0 && report.flags_changed === 0 && report.mouse === 0) {
    return "noEvents";
  }
  return "ok";
}
