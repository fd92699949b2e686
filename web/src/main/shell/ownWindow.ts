const TEXT_INPUT_TYPES = new Set(["text", "search", "email", "url"]);

function insertionTarget(element: Element | null): HTMLInputElement | HTMLTextAreaElement | null {
  if (element instanceof HTMLTextAreaElement) {
    return element.readOnly || element.disabled ? null : element;
  }
  if (element instanceof HTMLInputElement) {
    const type = element.getAttribute("type");
    const texty = type === null || TEXT_INPUT_TYPES.has(type.toLowerCase());
    return texty && !element.readOnly && !element.disabled ? element : null;
  }
  return null;
}

/**
 * Puts text dictated while this window had the focus into its focused field, as if typed
 * (so undo and the page's own input handling see it). False when no field can take it.
 */
export function insertIntoFocusedField(text: string, doc: Document = document): boolean {
  const target = insertionTarget(doc.activeElement);
  if (!target) {
    return false;
  }
  // The editing command is deprecated but is the one path that keeps the undo history.
  if (doc.execCommand("insertText", false, text)) {
    return true;
  }
  const start = target.selectionStart ?? target.value.length;
  const end = target.selectionEnd ?? target.value.length;
  target.setRangeText(text, start, end, "end");
  target.dispatchEvent(new Event("input", { bubbles: true }));
  return true;
}
