// Pieces of other pages that the wizard shows. Each stands in until its page provides the
// real one, and keeps the wizard's side of the contract (disabled in the preview, the
// answer handed over) in one place.
import type { AutostartState } from "../../shared/ipc/types";

/** The compact dictation-key editor of the Settings page (with its try button). */
export function DictationKeyEditorSlot({ disabled }: { disabled: boolean }) {
  return <div className="wizard-slot" data-slot="dictation-key-editor" data-disabled={disabled} />;
}

/** The Settings page's launch-at-login switch, told what the default step answered. */
export function LaunchAtLoginSlot({ applied }: { applied: AutostartState | null }) {
  return <div className="wizard-slot" data-slot="launch-at-login" data-applied={applied ?? ""} />;
}

/** A breed's chibi picture from the pet sprite set (104 × 120). */
export function PetPicture({ breed }: { breed: string }) {
  return <div className="wizard-pet-picture" data-breed={breed} style={{ width: 104, height: 120 }} />;
}
