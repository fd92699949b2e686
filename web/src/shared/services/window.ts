/**
 * The current window's focus changes as one subscription: true when the window
 * gains the focus, false when it loses it. The web view sees the native window's
 * focus as the document's own focus and blur, so no native call is needed.
 */
export function onFocusChanged(handler: (focused: boolean) => void): () => void {
  const onFocus = () => handler(true);
  const onBlur = () => handler(false);
  window.addEventListener("focus", onFocus);
  window.addEventListener("blur", onBlur);
  return () => {
    window.removeEventListener("focus", onFocus);
    window.removeEventListener("blur", onBlur);
  };
}
