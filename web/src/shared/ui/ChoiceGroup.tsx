import { useRef, type KeyboardEvent, type ReactNode } from "react";

export interface ChoiceItem {
  id: string;
  label: string;
  /** Shown but never chosen: clicks and arrow keys pass it by. */
  disabled?: boolean;
}

export interface ChoiceGroupProps<I extends ChoiceItem> {
  label: string;
  items: I[];
  value: string | null;
  onChange: (id: string, how: "click" | "key") => void;
  renderItem?: (item: I, chosen: boolean) => ReactNode;
}

/** The index a key press moves to, wrapping at both ends; null for other keys. */
export function nextChoice(key: string, index: number, count: number): number | null {
  if (key === "ArrowRight" || key === "ArrowDown") {
    return (index + 1) % count;
  }
  if (key === "ArrowLeft" || key === "ArrowUp") {
    return (index - 1 + count) % count;
  }
  return null;
}

/** Buttons acting as one radio group: one Tab stop, arrows move the choice and the focus. */
export function ChoiceGroup<I extends ChoiceItem>({ label, items, value, onChange, renderItem }: ChoiceGroupProps<I>) {
  const buttons = useRef<(HTMLButtonElement | null)[]>([]);
  const chosenIndex = items.findIndex((item) => item.id === value);
  const tabIndexOf = (index: number) => (index === (chosenIndex === -1 ? 0 : chosenIndex) ? 0 : -1);

  const onKeyDown = (event: KeyboardEvent, index: number) => {
    let next = nextChoice(event.key, index, items.length);
    for (let steps = 1; next !== null && items[next].disabled && steps < items.length; steps += 1) {
      next = nextChoice(event.key, next, items.length);
    }
    if (next === null || items[next].disabled) {
      return;
    }
    event.preventDefault();
    onChange(items[next].id, "key");
    buttons.current[next]?.focus();
  };

  return (
    <div className="choice-group" role="radiogroup" aria-label={label}>
      {items.map((item, index) => {
        const chosen = item.id === value;
        return (
          <button
            key={item.id}
            ref={(element) => {
              buttons.current[index] = element;
            }}
            type="button"
            role="radio"
            aria-checked={chosen}
            tabIndex={tabIndexOf(index)}
            className="choice"
            data-chosen={chosen}
            disabled={item.disabled}
            data-unavailable={item.disabled || undefined}
            onClick={() => onChange(item.id, "click")}
            onKeyDown={(event) => onKeyDown(event, index)}
          >
            {renderItem ? renderItem(item, chosen) : item.label}
          </button>
        );
      })}
    </div>
  );
}
