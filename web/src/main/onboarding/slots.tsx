// The one piece of another page the wizard still stands in for: the Settings page's key
// panel has no compact form yet. It keeps the wizard's side of the contract (disabled in the
// preview) in one place.
/** The compact dictation-key editor of the Settings page (with its try button). */
export function DictationKeyEditorSlot({ disabled }: { disabled: boolean }) {
  return <div className="wizard-slot" data-slot="dictation-key-editor" data-disabled={disabled} />;
}
