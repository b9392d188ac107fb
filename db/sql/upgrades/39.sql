DROP TRIGGER IF EXISTS regingresos_bi;
CREATE TRIGGER regingresos_bi BEFORE INSERT ON regingresos FOR EACH ROW
begin
  if new.fecha is not null then
    set new.anio = year(new.fecha), new.mes = month(new.fecha), new.dia = day(new.fecha);
  end if;
end;
DROP TRIGGER IF EXISTS regingresos_bu;
CREATE TRIGGER regingresos_bu BEFORE UPDATE ON regingresos FOR EACH ROW
begin
  if new.fecha is not null then
    set new.anio = year(new.fecha), new.mes = month(new.fecha), new.dia = day(new.fecha);
  end if;
end;
UPDATE regingresos SET Anio = year(Fecha), Mes = month(Fecha), Dia = day(Fecha)
 WHERE Fecha IS NOT NULL
   AND NOT (Anio <=> year(Fecha) AND Mes <=> month(Fecha) AND Dia <=> day(Fecha));
