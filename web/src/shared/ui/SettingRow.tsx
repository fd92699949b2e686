import { useCallback, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { Icon } from "./Icon";
import { placeTooltip, type Placement } from "./tooltipPlacement";
import { useOutsidePress } from "./useOutsidePress";

export function SettingsGroup({ title, description, children, id }: { title: string; description?: string; children?: ReactNode; id?: string }) {
  return (
    <section className="settings-group" id={id}>
      <h2 className="settings-group-title">{title}</h2>
      {description ? <p className="settings-group-description">{description}</p> : null}
      <div className="settings-group-box">{children}</div>
    </section>
  );
}

// The icon's accessible name is fixed English in both languages.
const MORE_INFORMATION = "More information";

function InfoTooltip({ text, position }: { text: string; position: "top" | "bottom" }) {
  const [hovered, setHovered] = useState(false);
  const [pinned, setPinned] = useState(false);
  const [placement, setPlacement] = useState<Placement | null>(null);
  const icon = useRef<HTMLButtonElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const open = hovered || pinned;

  const place = useCallback(() => {
    if (!icon.current) {
      return;
    }
    const rect = icon.current.getBoundingClientRect();
    const measured = box.current?.offsetHeight || undefined;
    setPlacement(placeTooltip(rect, position, measured, { width: window.innerWidth, height: window.innerHeight }));
  }, [position]);

  useLayoutEffect(() => {
    if (!open) {
      setPlacement(null);
      return;
    }
    place();
    window.addEventListener("scroll", place, true);
    window.addEventListener("resize", place);
    return () => {
      window.removeEventListener("scroll", place, true);
      window.removeEventListener("resize", place);
    };
  }, [open, place]);

  const unpin = useCallback(() => setPinned(false), []);
  useOutsidePress(icon, pinned, unpin);

  return (
    <>
      <button
        ref={icon}
        type="button"
        className="info-icon"
        aria-label={MORE_INFORMATION}
        aria-expanded={open}
        onMouseEnter={() => setHovered(true)}
        onMouseLeave={() => setHovered(false)}
        onClick={() => setPinned((value) => !value)}
      >
        <Icon name="info" size={14} />
      </button>
      {open
        ? createPortal(
            <div
              ref={box}
              className="info-tooltip"
              role="tooltip"
              data-side={placement?.side}
              style={{
                left: placement?.left ?? 0,
                top: placement?.top ?? 0,
                visibility: placement ? "visible" : "hidden",
              }}
            >
              {text}
              <span className="info-tooltip-arrow" style={{ left: placement?.arrowLeft ?? 0 }} />
            </div>,
            document.body,
          )
        : null}
    </>
  );
}

export interface SettingRowProps {
  title: string;
  description?: string;
  children?: ReactNode;
  descriptionMode?: "tooltip" | "inline";
  grouped?: boolean;
  layout?: "horizontal" | "stacked";
  disabled?: boolean;
  tooltipPosition?: "top" | "bottom";
}

export function SettingRow({
  title,
  description,
  children,
  descriptionMode = "tooltip",
  grouped = false,
  layout = "horizontal",
  disabled = false,
  tooltipPosition = "top",
}: SettingRowProps) {
  return (
    <div className="setting-row" data-layout={layout} data-grouped={grouped} data-disabled={disabled}>
      <div className="setting-row-label">
        <span className="setting-row-title">
          {title}
          {description && descriptionMode === "tooltip" ? <InfoTooltip text={description} position={tooltipPosition} /> : null}
        </span>
        {description && descriptionMode === "inline" ? <span className="setting-row-description">{description}</span> : null}
      </div>
      <div className="setting-row-control">{children}</div>
    </div>
  );
}

export interface ToggleRowProps extends Omit<SettingRowProps, "children" | "title"> {
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  updating?: boolean;
  /** A control that stands beside the switch. */
  extra?: ReactNode;
}

export function ToggleRow({ label, checked, onChange, updating = false, disabled = false, extra, ...row }: ToggleRowProps) {
  return (
    <SettingRow title={label} disabled={disabled} {...row}>
      {extra}
      <label className="toggle" data-updating={updating}>
        <input
          type="checkbox"
          role="switch"
          aria-label={label}
          checked={checked}
          disabled={disabled || updating}
          onChange={(event) => onChange(event.target.checked)}
        />
        <span className="toggle-track" aria-hidden="true" />
        {updating ? <span className="spinner toggle-spinner" aria-hidden="true" /> : null}
      </label>
    </SettingRow>
  );
}
